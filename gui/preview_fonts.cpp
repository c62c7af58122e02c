#include "gui/preview_fonts.hpp"

#include "core/format.hpp"

namespace corvane::preview_fonts {

std::string register_font(PreviewFonts& fonts, platform::Host& host, const Font& face, std::string_view fallback) {
  const auto id = std::make_pair(face.key.path, face.key.index);
  if (const auto known = fonts.registered.find(id); known != fonts.registered.end()) {
    return fonts.ready.contains(known->second) ? known->second : std::string(fallback);
  }
  // The face already holds the whole file: no second read is needed.
  if (!face.file) return std::string(fallback);
  const std::string name = fmt::format("face-{}", {static_cast<std::uint64_t>(fonts.registered.size())});
  platform::Fonts& toolkit = host.fonts();
  if (!toolkit.add_data(name, platform::FontData{face.file, static_cast<int>(face.key.index)})) {
    // Kept under a name that never becomes ready, so it is not tried again.
    fonts.registered.emplace(id, std::string());
    return std::string(fallback);
  }
  // The proportional family follows so that glyphs the face lacks still come out.
  std::vector<std::string> chain{name};
  if (const auto* proportional = toolkit.family(platform::proportional)) {
    chain.insert(chain.end(), proportional->begin(), proportional->end());
  }
  toolkit.set_family(name, std::move(chain));
  // Until the worker has built the face, its text is drawn in the fallback's
  // nearest built size rather than in whatever the atlas holds first.
  toolkit.set_stand_in(name, std::string(fallback));
  fonts.registered.emplace(id, name);
  fonts.pending.insert(name);
  host.request_repaint();
  return std::string(fallback);
}

void promote(PreviewFonts& fonts) {
  fonts.ready.merge(fonts.pending);
  fonts.pending.clear();
}

}  // namespace corvane::preview_fonts
