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

// The toolkit's own families, and the name of its built-in font's data.
inline constexpr std::string_view proportional = "proportional";
inline constexpr std::string_view monospace = "monospace";
inline constexpr std::string_view builtin = "builtin";

struct FontData {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // empty: the toolkit's built-in font
  int face_index = 0;
};

class Fonts {
public:
  // Starts with the toolkit's built-in font as the only data ("builtin") and
  // the two families "proportional" and "monospace" made of it.
  Fonts();

  // Adds or replaces font data; false, and nothing added, when the bytes do
  // not hold a face at `face_index`.
  bool add_data(std::string name, FontData data);
  bool has_data(std::string_view name) const;
  void set_family(std::string name, std::vector<std::string> chain);
  // Names the chain of a family; names without data are skipped when built.
  // The chain of a family, or null.
  const std::vector<std::string>* family(std::string_view name) const;
  const std::map<std::string, std::vector<std::string>, std::less<>>& families() const { return families_; }

  // The built font of a family at a size in points. A pair not built yet is
  // noted for the next rebuild and the nearest built font of the family (or
  // the atlas's first font; null before the first rebuild) stands in until
  // then. The first pair asked for becomes the atlas's first font, the
  // toolkit's default. An unknown family is built from "proportional".
  // Fonts live until the next rebuild: ask again each frame, keep no pointer.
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
  };
  struct KeyView {
    std::string_view family;
    float size;
  };
  struct KeyLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return std::pair<std::string_view, float>(a.family, a.size) < std::pair<std::string_view, float>(b.family, b.size);
    }
  };
  ImFont* add_family(ImFontAtlas& atlas, const Key& key);
  ImFont* stand_in(std::string_view family, float size) const;

  std::map<std::string, FontData, std::less<>> data_;
  std::map<std::string, std::vector<std::string>, std::less<>> families_;
  std::map<Key, ImFont*, KeyLess> built_;
  std::vector<Key> wanted_;
  // The bytes the atlas was last built from: its configuration points into them.
  std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> held_;
  ImFontAtlas* atlas_ = nullptr;
  bool dirty_ = true;
};

// Sizes are kept within 1..max_font_size; draw larger text by scaling.
inline constexpr float max_font_size = 128;

// The glyph ranges every face is built with: Basic Latin through Geometric
// Shapes (Latin-1, Latin Extended-A/B, Greek, Cyrillic, General Punctuation,
// Currency, Arrows, Mathematical Operators, Miscellaneous Technical, Geometric
// Shapes), zero-terminated pairs.
const std::uint16_t* glyph_ranges();

}  // namespace corvane::platform
