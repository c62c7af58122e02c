#include "gui/app/interface_fonts.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "core/font/font.hpp"
#include "gui/theme.hpp"

namespace corvane::app {

namespace {

const FontCandidate proportional_candidates[] = {
    {"/System/Library/Fonts/SFNS.ttf"},
    {"/System/Library/Fonts/HelveticaNeue.ttc"},
    {"/System/Library/Fonts/Helvetica.ttc"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {"C:\\Windows\\Fonts\\segoeui.ttf"},
};

const FontCandidate monospace_candidates[] = {
    {"/System/Library/Fonts/SFNSMono.ttf"},
    {"/System/Library/Fonts/Menlo.ttc"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
    {"C:\\Windows\\Fonts\\consola.ttf"},
};

constexpr std::string_view preview_candidates[] = {"Helvetica Neue", "Helvetica", "Arial", "DejaVu Sans",
                                                   "Liberation Sans"};

void put_first(platform::Fonts& fonts, std::string_view family, const std::string& name) {
  std::vector<std::string> chain{name};
  if (const auto* old = fonts.family(family)) chain.insert(chain.end(), old->begin(), old->end());
  fonts.set_family(std::string(family), std::move(chain));
}

// A face of the wanted style from the first preview candidate that has one.
std::optional<platform::FontData> preview_face(bool bold, bool italic) {
  FontDb db;
  for (const auto family : preview_candidates) {
    auto font = db.load_family_styled(family, bold, italic);
    if (!font || (*font)->bold != bold || (*font)->italic != italic) continue;
    auto bytes = files::read_whole((*font)->key.path);
    if (!bytes) continue;
    return platform::FontData{std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)),
                              static_cast<int>((*font)->key.index)};
  }
  return std::nullopt;
}

void add_preview_family(platform::Fonts& fonts, const std::string& family, bool bold, bool italic,
                        bool have_system_ui) {
  std::vector<std::string> chain;
  if (auto face = preview_face(bold, italic)) {
    fonts.add_data(family + "-face", std::move(*face));
    chain.push_back(family + "-face");
  }
  if (have_system_ui) chain.push_back("system-ui");
  if (const auto* rest = fonts.family(platform::proportional)) chain.insert(chain.end(), rest->begin(), rest->end());
  chain.erase(std::unique(chain.begin(), chain.end()), chain.end());
  fonts.set_family(family, std::move(chain));
}

// The sizes the panels draw their own labels at, beside the text styles:
// rulers 9, block labels 10, row labels 11, tab and segment labels 12.
constexpr float label_sizes[] = {9, 10, 11, 12};

// Asked for before the first frame, so that the worker starts on every size
// the interface draws at while the first frame is drawn with the default
// font. The body style comes first: the first pair asked for is that default.
void ask_for_interface_sizes(platform::Fonts& fonts) {
  std::vector<theme::TextStyleFont> styles(std::begin(theme::text_styles), std::end(theme::text_styles));
  std::stable_partition(styles.begin(), styles.end(),
                        [](const theme::TextStyleFont& s) { return s.style == theme::TextStyle::Body; });
  for (const theme::TextStyleFont& style : styles) fonts.get(style.family, style.size);
  for (const float size : label_sizes) fonts.get(platform::proportional, size);
  // The inspector's B and I are drawn in the preview faces at the body size.
  fonts.get("preview-bold", styles.front().size);
  fonts.get("preview-italic", styles.front().size);
}

}  // namespace

std::optional<platform::FontData> first_readable_font(std::span<const FontCandidate> candidates) {
  for (const auto& candidate : candidates) {
    auto bytes = files::read_whole(candidate.path);
    if (!bytes) continue;
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    if (!font::load(FontFile(shared), FontKey{candidate.path, candidate.face_index})) continue;
    return platform::FontData{shared, static_cast<int>(candidate.face_index)};
  }
  return std::nullopt;
}

void register_interface_fonts(platform::Fonts& fonts) {
  bool have_system_ui = false;
  if (auto ui = first_readable_font(proportional_candidates)) {
    fonts.add_data("system-ui", std::move(*ui));
    put_first(fonts, platform::proportional, "system-ui");
    have_system_ui = true;
  }
  if (auto mono = first_readable_font(monospace_candidates)) {
    fonts.add_data("system-mono", std::move(*mono));
    put_first(fonts, platform::monospace, "system-mono");
  }
  add_preview_family(fonts, "preview-bold", true, false, have_system_ui);
  add_preview_family(fonts, "preview-italic", false, true, have_system_ui);
  ask_for_interface_sizes(fonts);
}

}  // namespace corvane::app
