/*
 * Turns a font face and the glyphs a document uses into the objects of an embedded composite font.
 * prepare_font needs no document: it builds the program stream (the subset when one is given, else
 * the whole face), the descriptor, the widths array and a ToUnicode map, all keyed by glyph ids
 * after the subset's remapping. embed_font then adds these to a document, each object before the
 * one that refers to it, and returns the Type0 font's id with the glyph map that text must be
 * encoded through. face_of copies a loaded Font's metrics into the FontFace that both steps read.
 */
#include "core/pdf/font.hpp"

#include <map>

#include "core/pdf/content.hpp"

namespace corvane::pdf {

namespace {

// Six capitals from a hash of the name and the glyphs, so that the same face
// with the same glyphs gets the same tag in every file and every run.
std::string subset_tag(std::string_view postscript_name, std::span<const UsedGlyph> used) {
  constexpr std::uint64_t prime = 0x100000001b3;
  std::uint64_t hash = 0xcbf29ce484222325;
  // Each byte, then each glyph id in the order given, is xored in and multiplied, so the same
  // glyphs listed in another order give another tag.
  for (char c : postscript_name) hash = (hash ^ std::uint8_t(c)) * prime;
  for (const UsedGlyph& glyph : used) hash = (hash ^ glyph.gid) * prime;
  std::string tag;
  // Letter k takes hash bits 5k to 5k+4, a value from 0 to 31 folded by mod 26: a value of 28
  // gives 'C'. Only the low 30 bits matter.
  for (int k = 0; k < 6; ++k) tag += char('A' + ((hash >> (5 * k)) & 31) % 26);
  return tag;
}

std::uint16_t mapped(const GlyphMap& glyph_map, std::uint16_t gid) {
  const auto it = glyph_map.find(gid);
  // A glyph the map lacks keeps its own id.
  return it == glyph_map.end() ? gid : it->second;
}

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The whole face when subsetting failed: a face of a collection is cut out,
// since a collection is no font program a reader accepts.
std::vector<std::uint8_t> whole_face(const FontFace& face) {
  std::optional<std::vector<std::uint8_t>> alone = font::sfnt::extract_face(face.file, face.index);
  // When the face cannot be cut out, the file's bytes go in as they are.
  return alone ? std::move(*alone) : std::vector<std::uint8_t>(face.file.begin(), face.file.end());
}

// Runs of consecutive ids: first id, then the array of the run's widths.
Array widths_array(const std::map<std::uint16_t, double>& widths) {
  Array w;
  Array* run = nullptr;
  std::uint32_t previous = 0;
  for (const auto& [id, width] : widths) {
    // The first entry always opens a run, since `run` starts null. Ids 3, 4, 5 and 9 give [3 [w3
    // w4 w5] 9 [w9]].
    if (!run || id != previous + 1) {
      w.push_back(std::int64_t(id));
      w.push_back(Array());
      // Taken after the push_back into `w`, so the pointer stays valid for the rest of the run,
      // which only grows the inner array.
      run = w.back().as<Array>();
    }
    run->push_back(real(width));
    previous = id;
  }
  return w;
}

void append_utf16(std::string& out, char32_t ch) {
  // Code points past the Unicode range become U+FFFD.
  if (ch > 0x10FFFF) ch = 0xFFFD;
  if (ch < 0x10000) {
    append_glyph_code(out, std::uint16_t(ch));
    return;
  }
  const char32_t v = ch - 0x10000;
  // A surrogate pair: U+1F600 gives v = 0xF600, so the high unit is 0xD83D and the low one 0xDC00
  // + 0x200 = 0xDE00.
  append_glyph_code(out, std::uint16_t(0xD800 + (v >> 10)));
  append_glyph_code(out, std::uint16_t(0xDC00 + (v & 0x3FF)));
}

std::string to_unicode_cmap(const std::map<std::uint16_t, char32_t>& characters) {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n"
      "/CMapType 2 def\n"
      "1 begincodespacerange\n"
      "<0000> <FFFF>\n"
      "endcodespacerange\n";
  // A reader takes at most 100 entries per block.
  auto it = characters.begin();
  for (std::size_t left = characters.size(); left > 0;) {
    // For 250 characters the blocks hold 100, 100 and 50 entries; an empty map writes no block.
    const std::size_t block = std::min<std::size_t>(left, 100);
    cmap += std::to_string(block) + " beginbfchar\n";
    for (std::size_t i = 0; i < block; ++i, ++it) {
      cmap += '<';
      append_glyph_code(cmap, it->first);
      cmap += "> <";
      append_utf16(cmap, it->second);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
    left -= block;
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
  return cmap;
}

Stream program_stream(std::span<const std::uint8_t> program, bool cff) {
  Dict dict;
  if (cff) {
    dict.set("Subtype", name("OpenType"));
  } else {
    // Length1 is the program's size before flate_stream compresses it.
    dict.set("Length1", static_cast<std::int64_t>(program.size()));
  }
  return flate_stream(std::move(dict), as_chars(program));
}

Dict descriptor_dict(const FontFace& face, const std::string& base_name) {
  // Bit 1 marks a monospaced face and bit 64 an italic one.
  const std::int64_t flags = 4 + (face.monospaced ? 1 : 0) + (face.italic ? 64 : 0);
  Dict dict;
  dict.set("Type", name("FontDescriptor"));
  dict.set("FontName", name(base_name));
  dict.set("Flags", flags);
  dict.set("FontBBox", reals({face.bbox[0], face.bbox[1], face.bbox[2], face.bbox[3]}));
  dict.set("ItalicAngle", real(face.italic_angle));
  // The face's vertical metrics are scaled by 1000 here, the same factor the glyph advances get in
  // prepare_font.
  dict.set("Ascent", real(face.ascent * 1000));
  dict.set("Descent", real(face.descent * 1000));
  dict.set("CapHeight", real(face.cap_height * 1000));
  dict.set("StemV", 80);
  return dict;
}

ObjectId add_descendant(Document& document, const PreparedFont& font, ObjectId descriptor) {
  Dict system_info;
  system_info.set("Registry", literal("Adobe"));
  system_info.set("Ordering", literal("Identity"));
  system_info.set("Supplement", 0);
  Dict dict;
  dict.set("Type", name("Font"));
  dict.set("Subtype", name(font.cff ? "CIDFontType0" : "CIDFontType2"));
  dict.set("BaseFont", name(font.base_name));
  dict.set("CIDSystemInfo", std::move(system_info));
  dict.set("FontDescriptor", descriptor);
  dict.set("DW", 1000);
  dict.set("W", font.widths);
  // Only a TrueType descendant maps CIDs to glyphs; in a CFF program without
  // CID keys the CID is the glyph index.
  if (!font.cff) dict.set("CIDToGIDMap", name("Identity"));
  return document.add(std::move(dict));
}

}  // namespace

FontFace face_of(const Font& font) {
  return FontFace{
      .postscript_name = font.postscript_name,
      .file = font.data,
      .index = font.key.index,
      .ascent = font.ascent,
      .descent = font.descent,
      .cap_height = font.cap_height,
      .italic_angle = font.italic_angle,
      .bbox = font.bbox,
      .italic = font.italic,
      .monospaced = font.monospaced,
  };
}

PreparedFont prepare_font(const FontFace& face, std::span<const UsedGlyph> used, std::optional<FontSubset> subset) {
  PreparedFont prepared;
  prepared.base_name = subset_tag(face.postscript_name, used) + "+" + std::string(face.postscript_name);
  std::vector<std::uint8_t> program;
  if (subset) {
    program = std::move(subset->program);
    // The subset's map sends each original glyph id to its id in the subset program.
    prepared.glyph_map.insert(subset->glyph_map.begin(), subset->glyph_map.end());
  } else {
    program = whole_face(face);
    for (const UsedGlyph& glyph : used) prepared.glyph_map.emplace(glyph.gid, glyph.gid);
  }
  // The program is a single face by now, whether subset or cut from a collection, so face 0 is the
  // one examined.
  prepared.cff = font::sfnt::has_cff(program, 0);

  std::map<std::uint16_t, double> widths;
  std::map<std::uint16_t, char32_t> characters;
  for (const UsedGlyph& glyph : used) {
    // When two entries share a glyph id, the later one's width and character win.
    const std::uint16_t id = mapped(prepared.glyph_map, glyph.gid);
    widths[id] = glyph.advance * 1000;
    characters[id] = glyph.ch;
  }
  prepared.program = program_stream(program, prepared.cff);
  prepared.descriptor = descriptor_dict(face, prepared.base_name);
  prepared.widths = widths_array(widths);
  prepared.to_unicode = flate_stream(Dict(), to_unicode_cmap(characters));
  return prepared;
}

EmbeddedFont embed_font(Document& document, const PreparedFont& font, std::string resource_name) {
  // Each call adds new objects, so embedding the same PreparedFont twice yields two separate
  // fonts.
  const ObjectId program = document.add(font.program);
  Dict descriptor = font.descriptor;
  // The program is referenced under the key that matches its kind, CFF or TrueType, the same
  // choice that sets the descendant's subtype.
  descriptor.set(font.cff ? "FontFile3" : "FontFile2", program);
  const ObjectId descriptor_id = document.add(std::move(descriptor));
  const ObjectId descendant = add_descendant(document, font, descriptor_id);
  const ObjectId to_unicode = document.add(font.to_unicode);

  Dict type0;
  type0.set("Type", name("Font"));
  type0.set("Subtype", name("Type0"));
  type0.set("BaseFont", name(font.base_name));
  type0.set("Encoding", name("Identity-H"));
  type0.set("DescendantFonts", Array{descendant});
  type0.set("ToUnicode", to_unicode);
  // The glyph map is returned along with the font, since text shown in it must be encoded with the
  // remapped ids.
  return EmbeddedFont{std::move(resource_name), font.glyph_map, document.add(std::move(type0))};
}

}  // namespace corvane::pdf
