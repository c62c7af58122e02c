#include <gio/gio.h>

#include <cstdlib>
#include <memory>

#include "gui/platform/window.hpp"

namespace corvane::platform {

namespace {

constexpr int call_timeout_ms = 1000;

// The session bus, opened on first use and kept: the portal is asked again
// every few seconds.
class PortalReader {
public:
  PortalReader() = default;
  PortalReader(const PortalReader&) = delete;
  PortalReader& operator=(const PortalReader&) = delete;
  ~PortalReader() {
    if (bus_) g_object_unref(bus_);
  }

  Appearance read() {
    // Without the address GIO would try to start a bus of its own through
    // dbus-launch whenever a display is set.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return Appearance::None;
    if (!bus_ && !connect()) return Appearance::None;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
        "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, call_timeout_ms, nullptr, nullptr);
    if (!reply) return Appearance::None;
    const Appearance appearance = from_reply(reply);
    g_variant_unref(reply);
    return appearance;
  }

private:
  bool connect() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // A bus that goes away must not end the editor, which GIO does by default.
    if (bus_) g_dbus_connection_set_exit_on_close(bus_, FALSE);
    return bus_ != nullptr;
  }

  // The portal wraps the value in one variant more than its documentation says.
  static Appearance from_reply(GVariant* reply) {
    GVariant* value = g_variant_get_child_value(reply, 0);
    while (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
      GVariant* inner = g_variant_get_variant(value);
      g_variant_unref(value);
      value = inner;
    }
    Appearance appearance = Appearance::None;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
      const guint32 scheme = g_variant_get_uint32(value);
      appearance = scheme == 1 ? Appearance::Dark : scheme == 2 ? Appearance::Light : Appearance::None;
    }
    g_variant_unref(value);
    return appearance;
  }

  GDBusConnection* bus_ = nullptr;
};

}  // namespace

AppearanceSource portal_appearance() {
  auto reader = std::make_shared<PortalReader>();
  return [reader] { return reader->read(); };
}

}  // namespace corvane::platform
