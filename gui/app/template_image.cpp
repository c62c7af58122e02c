#include "gui/app/template_image.hpp"

#include <utility>

#include "core/threads.hpp"
#include "gui/app/app.hpp"
#include "gui/raster.hpp"

namespace corvane::app {
namespace {

constexpr const char* template_texture = "template";

void drop_shown(TemplateRaster& raster, platform::Host& host) {
  raster.texture.reset();
  raster.shown.reset();
  host.textures().remove(template_texture);
}

// A picture that arrived replaces the one shown when it is of the page still
// wanted (a bucket the zoom has since left still beats a smaller one); a
// failure of the picture wanted ends the attempts for it.
void take_arrived(TemplateRaster& raster, platform::Host& host) {
  if (!raster.pending) return;
  raster::FreedMemoryReturn give_back;
  auto polled = raster.pending->result.try_receive();
  if (std::holds_alternative<platform::NothingYet>(polled)) return;
  give_back.armed = true;
  const TemplateRaster::Key made = std::move(raster.pending->key);
  const bool superseded = raster.pending->superseded;
  raster.pending.reset();
  if (superseded) return;
  auto* image = std::get_if<Result<raster::Image>>(&polled);
  if (!image || !image->ok()) {
    if (raster.key == made) raster.failed = true;
    return;
  }
  if (!raster.key || !raster.key->same_page(made)) return;
  // One texture: the old picture goes before the new one is uploaded.
  drop_shown(raster, host);
  raster.texture = host.textures().set(template_texture, int((*image)->width), int((*image)->height),
                                       (*image)->rgba.data());
  raster.shown = made;
}

void start(TemplateRaster& raster, platform::Host& host, const TemplateRaster::Key& key) {
  auto [reply, result] = platform::make_channel<Result<raster::Image>>();
  const int refused = threads::start_detached([key, reply = std::move(reply), waker = host.waker()] {
    reply.send(raster::render_page(key.path, key.page, key.width_bucket, key.turn));
    waker.request_repaint();
  });
  // Counted as the picture's failure, which ends the attempts for it.
  if (refused != 0) {
    raster.failed = true;
    return;
  }
  raster.pending = TemplateRaster::Pending{key, std::move(result)};
}

}  // namespace

void refresh_template_image(App& app, platform::Host& host, const Size& instance, std::uint64_t page) {
  const auto& ref = app.doc.project.template_;
  if (!ref) return;
  TemplateRaster& raster = app.template_raster;
  take_arrived(raster, host);
  const TemplateRaster::Key wanted{ref->path, page, raster::width_bucket(app.instance_zoom * host.content_scale(), instance.width),
                                   ref->rotate};
  if (raster.key != wanted) {
    raster.key = wanted;
    raster.failed = false;
  }
  if (raster.shown && !raster.shown->same_page(wanted)) drop_shown(raster, host);
  // One picture on its way at a time: zooming through several buckets makes
  // the one current when the worker is free.
  if (raster.shown == wanted || raster.failed || raster.pending) return;
  start(raster, host, wanted);
}

std::optional<canvas::Picture> template_picture(const App& app, const Size& instance) {
  const TemplateRaster& raster = app.template_raster;
  if (!app.doc.project.template_ || !raster.texture || !raster.shown || !raster.key) return std::nullopt;
  if (!raster.shown->same_page(*raster.key)) return std::nullopt;
  return canvas::Picture{*raster.texture,
                         app.template_page_rect.value_or(Rect{0, 0, instance.width, instance.height})};
}

}  // namespace corvane::app
