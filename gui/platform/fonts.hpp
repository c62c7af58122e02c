// The font registry: font data by name, families as fallback chains of font
// data, and the toolkit fonts built from them at the sizes asked for. Changes
// take effect when the host rebuilds the atlas between frames.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace corvane::platform {

// The toolkit's own families.
inline constexpr std::string_view proportional = "proportional";
inline constexpr std::string_view monospace = "monospace";

struct FontData {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // empty: the toolkit's built-in font
  int face_index = 0;
};

class Fonts {
public:
  // Starts with the toolkit's built-in font as the only data ("builtin") and
  // the two families "proportional" and "monospace" made of it.
  Fonts();

  void add_data(std::string name, FontData data);
  bool has_data(std::string_view name) const;
  void set_family(std::string name, std::vector<std::string> chain);
  // The chain of a family, or null.
  const std::vector<std::string>* family(std::string_view name) const;
  const std::map<std::string, std::vector<std::string>, std::less<>>& families() const { return families_; }

  // The built font of a family at a size in points. A pair not built yet is
  // noted for the next rebuild and the nearest built font of the family (or
  // the atlas's first font) stands in until then.
  ImFont* get(std::string_view family, float size);

  // Whether the next rebuild has anything to do.
  bool dirty() const { return dirty_; }
  // Rebuilds `atlas` from the registry: every family at every size asked for,
  // each face covering the glyph ranges below, later faces of a chain filling
  // what earlier ones lack. The host uploads the atlas afterwards.
  void rebuild(ImFontAtlas& atlas);

private:
  struct Key {
    std::string family;
    float size;
    auto operator<=>(const Key&) const = default;
  };
  std::map<std::string, FontData, std::less<>> data_;
  std::map<std::string, std::vector<std::string>, std::less<>> families_;
  std::map<Key, ImFont*> built_;
  std::vector<Key> wanted_;
  bool dirty_ = true;
};

// The glyph ranges every face is built with: Basic Latin through Geometric
// Shapes (Latin-1, Latin Extended-A/B, Greek, Cyrillic, General Punctuation,
// Currency, Arrows, Mathematical Operators, Miscellaneous Technical, Geometric
// Shapes), zero-terminated pairs.
const std::uint16_t* glyph_ranges();

}  // namespace corvane::platform
