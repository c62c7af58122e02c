// Font faces embedded in an output file as composite (Type0) fonts with
// Identity-H encoding, so that text strings hold 2-byte glyph ids.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/font/font.hpp"
#include "core/pdf/object.hpp"

namespace corvane {

// From a face's glyph id to the glyph id of its embedded program.
using GlyphMap = std::unordered_map<std::uint16_t, std::uint16_t>;

// A face embedded in one output file.
struct EmbeddedFont {
  std::string name;  // resource name: "F0", "F1", …
  GlyphMap glyph_map;
  pdf::ObjectId font_id;  // the Type0 font
};

}  // namespace corvane

namespace corvane::pdf {

// What embedding reads of a face. The views point into the face, which
// outlives the call.
struct FontFace {
  std::string_view postscript_name;
  std::span<const std::uint8_t> file;  // the whole font file
  std::uint32_t index = 0;             // the face's place in a collection
  double ascent = 0;                   // em
  double descent = 0;                  // em, negative below the baseline
  double cap_height = 0;               // em
  double italic_angle = 0;             // degrees
  std::array<double, 4> bbox{};        // xMin, yMin, xMax, yMax in thousandths of an em
  bool italic = false;
  bool monospaced = false;
};

// What embedding reads of a parsed face.
FontFace face_of(const Font& font);

// A glyph the file's text uses, the character it stands for, and the advance
// of that character's glyph in em (0 when the face has none for it).
struct UsedGlyph {
  std::uint16_t gid = 0;
  char32_t ch = 0;
  double advance = 0;
};

// A face made ready for embedding: its objects built and compressed once, so
// that every output file of a job only copies them.
struct PreparedFont {
  std::string base_name;  // subset tag, '+', PostScript name
  Stream program;
  Dict descriptor;        // without its font-file entry, which names the program's object
  Array widths;           // the descendant font's "W"
  Stream to_unicode;
  GlyphMap glyph_map;
  bool cff = false;
};

// Prepares a face for the glyphs `used` lists, once each in ascending
// glyph-id order. Without a subset the face is prepared whole (a face of a
// collection on its own) and keeps its glyph ids. A program with CFF outlines
// is declared as such (CIDFontType0 with an OpenType FontFile3), one with
// TrueType outlines as CIDFontType2.
PreparedFont prepare_font(const FontFace& face, std::span<const UsedGlyph> used, std::optional<FontSubset> subset);

// Adds the five objects of one embedded face: program, descriptor, descendant
// font with its widths, ToUnicode map and the Type0 font.
EmbeddedFont embed_font(Document& document, const PreparedFont& font, std::string resource_name);

}  // namespace corvane::pdf
