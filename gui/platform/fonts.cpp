#include "gui/platform/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvane::platform {

namespace {

bool is_builtin(const FontData& data) { return !data.bytes || data.bytes->empty(); }

// The atlas builder gives up on the whole atlas for one face it cannot open,
// so faces are checked as they come in.
bool opens_as_face(const FontData& data) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  const bool opens = FT_New_Memory_Face(library, data.bytes->data(), static_cast<FT_Long>(data.bytes->size()),
                                        data.face_index, &face) == 0;
  if (opens) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return opens;
}

// The toolkit aborts on a size that is not positive, and a very large one
// outgrows the atlas texture; text drawn larger scales a built size.
float usable_size(float size) {
  if (!std::isfinite(size)) return max_font_size;
  return std::clamp(size, 1.0f, max_font_size);
}

ImFontConfig face_config(float size, bool merge) {
  ImFontConfig config;
  config.SizePixels = size;
  config.GlyphRanges = glyph_ranges();
  config.MergeMode = merge;
  return config;
}

ImFont* add_builtin(ImFontAtlas& atlas, float size, bool merge) {
  ImFontConfig config = face_config(size, merge);
  // The toolkit's own settings for its bitmap-like font.
  config.OversampleH = config.OversampleV = 1;
  config.PixelSnapH = true;
  return atlas.AddFontDefault(&config);
}

}  // namespace

Fonts::Fonts() {
  data_.emplace(std::string(builtin), FontData{});
  families_.emplace(std::string(proportional), std::vector<std::string>{std::string(builtin)});
  families_.emplace(std::string(monospace), std::vector<std::string>{std::string(builtin)});
}

bool Fonts::add_data(std::string name, FontData data) {
  if (!is_builtin(data) && !opens_as_face(data)) return false;
  data_.insert_or_assign(std::move(name), std::move(data));
  dirty_ = true;
  return true;
}

bool Fonts::has_data(std::string_view name) const { return data_.find(name) != data_.end(); }

void Fonts::set_family(std::string name, std::vector<std::string> chain) {
  families_.insert_or_assign(std::move(name), std::move(chain));
  dirty_ = true;
}

const std::vector<std::string>* Fonts::family(std::string_view name) const {
  const auto found = families_.find(name);
  return found == families_.end() ? nullptr : &found->second;
}

ImFont* Fonts::get(std::string_view family, float size) {
  size = usable_size(size);
  const KeyView key{family, size};
  if (const auto found = built_.find(key); found != built_.end()) return found->second;
  const bool noted = std::any_of(wanted_.begin(), wanted_.end(),
                                 [&](const Key& k) { return k.family == family && k.size == size; });
  if (!noted) {
    wanted_.push_back(Key{std::string(family), size});
    dirty_ = true;
  }
  return stand_in(family, size);
}

ImFont* Fonts::stand_in(std::string_view family, float size) const {
  ImFont* nearest = nullptr;
  float distance = INFINITY;
  for (const auto& [key, font] : built_) {
    if (key.family != family || std::fabs(key.size - size) >= distance) continue;
    distance = std::fabs(key.size - size);
    nearest = font;
  }
  if (nearest) return nearest;
  return atlas_ && !atlas_->Fonts.empty() ? atlas_->Fonts[0] : nullptr;
}

ImFont* Fonts::add_family(ImFontAtlas& atlas, const Key& key) {
  const std::vector<std::string>* chain = family(key.family);
  if (!chain) chain = family(proportional);  // always there: families are never removed
  ImFont* font = nullptr;
  for (const std::string& name : *chain) {
    const auto found = data_.find(name);
    if (found == data_.end()) continue;
    const FontData& data = found->second;
    ImFont* added = nullptr;
    if (is_builtin(data)) {
      added = add_builtin(atlas, key.size, font != nullptr);
    } else {
      ImFontConfig config = face_config(key.size, font != nullptr);
      config.FontData = const_cast<std::uint8_t*>(data.bytes->data());
      config.FontDataSize = static_cast<int>(data.bytes->size());
      config.FontDataOwnedByAtlas = false;
      config.FontNo = data.face_index;
      std::snprintf(config.Name, sizeof config.Name, "%s, %gpx", name.c_str(), key.size);
      added = atlas.AddFont(&config);
      held_.push_back(data.bytes);
    }
    if (!font) font = added;
  }
  return font ? font : add_builtin(atlas, key.size, false);
}

void Fonts::rebuild(ImFontAtlas& atlas) {
  atlas.Clear();
  built_.clear();
  held_.clear();
  atlas_ = &atlas;
  dirty_ = false;
  if (wanted_.empty()) wanted_.push_back(Key{std::string(proportional), 13.0f});
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  for (const Key& key : wanted_) built_.emplace(key, add_family(atlas, key));
  if (atlas.Build()) return;
  // Every face opened when it was added, so this is the builder's own
  // failure (an atlas too large, say): the built-in font keeps the editor usable.
  atlas.Clear();
  built_.clear();
  held_.clear();
  for (const Key& key : wanted_) built_.emplace(key, add_builtin(atlas, key.size, false));
  atlas.Build();
}

const std::uint16_t* glyph_ranges() {
  static const std::uint16_t ranges[] = {
      0x0020, 0x024F,  // Basic Latin, Latin-1, Latin Extended-A and -B
      0x0370, 0x03FF,  // Greek
      0x0400, 0x04FF,  // Cyrillic
      0x2000, 0x206F,  // General Punctuation
      0x20A0, 0x20CF,  // Currency Symbols
      0x2190, 0x21FF,  // Arrows
      0x2200, 0x22FF,  // Mathematical Operators
      0x2300, 0x23FF,  // Miscellaneous Technical
      0x25A0, 0x25FF,  // Geometric Shapes
      0,
  };
  return ranges;
}

}  // namespace corvane::platform
