// Small font files built in tests, for the table layouts the installed fonts
// do not show (missing tables, short OS/2, name platforms, kern formats).
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}
inline void put32(Bytes& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}
inline void set16(Bytes& out, std::size_t at, std::uint32_t v) {
  out[at] = std::uint8_t(v >> 8);
  out[at + 1] = std::uint8_t(v);
}

inline Bytes head_table(std::uint16_t units_per_em) {
  Bytes t(54, 0);
  set16(t, 0, 1);
  set16(t, 12, 0x5F0F);  // the magic number, which HarfBuzz checks
  set16(t, 14, 0x3CF5);
  set16(t, 18, units_per_em);
  set16(t, 36, std::uint16_t(-100));
  set16(t, 38, std::uint16_t(-200));
  set16(t, 40, 900);
  set16(t, 42, 800);
  return t;
}

inline Bytes hhea_table(std::int16_t ascender, std::int16_t descender, std::uint16_t metrics) {
  Bytes t(36, 0);
  set16(t, 0, 1);
  set16(t, 4, std::uint16_t(ascender));
  set16(t, 6, std::uint16_t(descender));
  set16(t, 34, metrics);
  return t;
}

inline Bytes maxp_table(std::uint16_t glyphs) {
  Bytes t;
  put32(t, 0x00005000);
  put16(t, glyphs);
  return t;
}

inline Bytes hmtx_table(const std::vector<std::uint16_t>& advances) {
  Bytes t;
  for (std::uint16_t a : advances) {
    put16(t, a);
    put16(t, 0);
  }
  return t;
}

struct CmapSubtable {
  std::uint16_t platform = 3;
  std::uint16_t encoding = 1;
  std::map<char32_t, std::uint16_t> map;  // written as format 12
};

inline Bytes cmap_table(const std::vector<CmapSubtable>& subtables) {
  Bytes t;
  put16(t, 0);
  put16(t, std::uint16_t(subtables.size()));
  std::vector<Bytes> bodies;
  for (const CmapSubtable& sub : subtables) {
    Bytes body;
    put16(body, 12);
    put16(body, 0);
    put32(body, std::uint32_t(16 + 12 * sub.map.size()));
    put32(body, 0);
    put32(body, std::uint32_t(sub.map.size()));
    for (const auto& [ch, glyph] : sub.map) {
      put32(body, ch);
      put32(body, ch);
      put32(body, glyph);
    }
    bodies.push_back(body);
  }
  std::size_t offset = 4 + 8 * subtables.size();
  for (std::size_t i = 0; i < subtables.size(); ++i) {
    put16(t, subtables[i].platform);
    put16(t, subtables[i].encoding);
    put32(t, std::uint32_t(offset));
    offset += bodies[i].size();
  }
  for (const Bytes& body : bodies) t.insert(t.end(), body.begin(), body.end());
  return t;
}

struct NameRecord {
  std::uint16_t platform = 3;
  std::uint16_t encoding = 1;
  std::uint16_t id = 1;
  Bytes bytes;
};

// UTF-16BE of a text of code points below U+10000.
inline Bytes utf16be(const std::u32string& text) {
  Bytes out;
  for (char32_t ch : text) put16(out, std::uint32_t(ch));
  return out;
}

inline Bytes ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes name_table(const std::vector<NameRecord>& records) {
  Bytes t;
  put16(t, 0);
  put16(t, std::uint16_t(records.size()));
  put16(t, std::uint16_t(6 + 12 * records.size()));
  Bytes storage;
  for (const NameRecord& r : records) {
    put16(t, r.platform);
    put16(t, r.encoding);
    put16(t, 0);
    put16(t, r.id);
    put16(t, std::uint16_t(r.bytes.size()));
    put16(t, std::uint16_t(storage.size()));
    storage.insert(storage.end(), r.bytes.begin(), r.bytes.end());
  }
  t.insert(t.end(), storage.begin(), storage.end());
  return t;
}

inline Bytes os2_table(std::uint16_t version, std::size_t length, std::uint16_t selection, std::int16_t cap_height) {
  Bytes t(length, 0);
  if (length >= 2) set16(t, 0, version);
  if (length >= 64) set16(t, 62, selection);
  if (length >= 90) set16(t, 88, std::uint16_t(cap_height));
  return t;
}

inline Bytes post_table(double italic_angle, std::int16_t position, std::int16_t thickness, bool fixed) {
  Bytes t;
  put32(t, 0x00030000);
  put32(t, std::uint32_t(std::int32_t(italic_angle * 65536)));
  put16(t, std::uint16_t(position));
  put16(t, std::uint16_t(thickness));
  put32(t, fixed ? 1 : 0);
  t.resize(32, 0);
  return t;
}

// An sfnt file of the given tables, directory in tag order.
inline Bytes sfnt(const std::map<std::string, Bytes>& tables, std::uint32_t magic = 0x00010000) {
  Bytes out;
  put32(out, magic);
  put16(out, std::uint16_t(tables.size()));
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  std::size_t offset = 12 + 16 * tables.size();
  for (const auto& [tag, bytes] : tables) {
    for (char c : tag) out.push_back(std::uint8_t(c));
    put32(out, 0);
    put32(out, std::uint32_t(offset));
    put32(out, std::uint32_t(bytes.size()));
    offset += (bytes.size() + 3) / 4 * 4;
  }
  for (const auto& [tag, bytes] : tables) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return out;
}

// The tables every face needs, 1000 units per em, glyphs 0 to 3 with
// advances 500, 600, 700, 800, and 'a' 'b' '?' mapped to 1, 2, 3.
inline std::map<std::string, Bytes> base_tables() {
  return {
      {"head", head_table(1000)},
      {"hhea", hhea_table(800, -200, 4)},
      {"maxp", maxp_table(4)},
      {"hmtx", hmtx_table({500, 600, 700, 800})},
      {"cmap", cmap_table({{3, 1, {{U'a', 1}, {U'b', 2}, {U'?', 3}}}})},
  };
}

// A charstring or dictionary number in its shortest integer form.
inline Bytes cff_number(int v) {
  if (v >= -107 && v <= 107) return {std::uint8_t(v + 139)};
  if (v >= 108 && v <= 1131) return {std::uint8_t(247 + (v - 108) / 256), std::uint8_t((v - 108) % 256)};
  if (v >= -1131 && v <= -108) return {std::uint8_t(251 + (-v - 108) / 256), std::uint8_t((-v - 108) % 256)};
  return {28, std::uint8_t(v >> 8), std::uint8_t(v)};
}

// Numbers then an operator (escaped ones as 12 << 8 | code), as charstrings
// and dictionaries write them.
inline Bytes cff_op(const std::vector<int>& operands, std::uint16_t op) {
  Bytes out;
  for (int v : operands) {
    const Bytes n = cff_number(v);
    out.insert(out.end(), n.begin(), n.end());
  }
  if (op > 0xFF) out.push_back(12);
  out.push_back(std::uint8_t(op));
  return out;
}

inline Bytes joined(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A CFF2 INDEX: 32-bit count, one-byte offsets (the tests' data is small).
inline Bytes cff2_index(const std::vector<Bytes>& items) {
  Bytes out;
  put32(out, std::uint32_t(items.size()));
  if (items.empty()) return out;
  out.push_back(1);
  std::uint32_t offset = 1;
  out.push_back(std::uint8_t(offset));
  for (const Bytes& item : items) out.push_back(std::uint8_t(offset += std::uint32_t(item.size())));
  return joined({out, joined(items)});
}

// A five-byte dictionary integer, for offsets fixed before they are known.
inline Bytes cff_offset(std::uint32_t v) {
  Bytes out{29};
  put32(out, v);
  return out;
}

// A 'CFF2' table of one font dictionary whose private dictionary holds a
// blended StdVW and the local subroutines, over a variation store of one
// region on one axis.
inline Bytes cff2_table(const std::vector<Bytes>& charstrings, const std::vector<Bytes>& local_subrs) {
  const std::size_t top_size = 19, header = 5;
  const std::size_t store_at = header + top_size + 4;  // after the empty global subroutines
  Bytes store;
  put16(store, 1);   // format
  put32(store, 12);  // region list
  put16(store, 1);
  put32(store, 22);  // the one item variation data
  put16(store, 1);   // region list: one axis, one region peaking at its maximum
  put16(store, 1);
  put16(store, 0);
  put16(store, 0x4000);
  put16(store, 0x4000);
  put16(store, 0);  // item variation data: no items, one region
  put16(store, 0);
  put16(store, 1);
  put16(store, 0);
  Bytes vstore;
  put16(vstore, std::uint32_t(store.size()));
  vstore = joined({vstore, store});

  const Bytes glyphs = cff2_index(charstrings);
  const std::size_t glyphs_at = store_at + vstore.size();
  const std::size_t fd_array_at = glyphs_at + glyphs.size();
  const std::size_t fd_array_size = 4 + 1 + 2 + 11;
  const std::size_t private_at = fd_array_at + fd_array_size;
  const Bytes private_dict = joined({cff_op({80, 20, 1}, 23), cff_op({}, 11), cff_offset(11), cff_op({}, 19)});
  const Bytes font_dict = joined({cff_offset(std::uint32_t(private_dict.size())),
                                  cff_offset(std::uint32_t(private_at)), cff_op({}, 18)});
  const Bytes top = joined({cff_offset(std::uint32_t(glyphs_at)), cff_op({}, 17),
                            cff_offset(std::uint32_t(fd_array_at)), cff_op({}, 12 << 8 | 36),
                            cff_offset(std::uint32_t(store_at)), cff_op({}, 24)});
  Bytes out{2, 0, std::uint8_t(header)};
  put16(out, std::uint32_t(top.size()));
  return joined({out, top, cff2_index({}), vstore, glyphs, cff2_index({font_dict}), private_dict,
                 cff2_index(local_subrs)});
}

// 'fvar' with one weight axis from 100 to 900, default 400.
inline Bytes fvar_table() {
  Bytes t;
  for (std::uint32_t v : {1u, 0u, 16u, 2u, 1u, 20u, 0u, 8u}) put16(t, v);
  put32(t, 0x77676874);  // 'wght'
  for (std::uint32_t v : {100u, 400u, 900u}) put32(t, v << 16);
  put16(t, 0);
  put16(t, 256);
  return t;
}

// A variable face with CFF2 outlines: 'a' and 'b' are a box 500 units wide
// and 700 high, standing 100 units right of the origin, whose width a blend
// stretches by 300 at the heaviest weight; 'b' draws its height through a
// local subroutine and sets its vsindex. '?' is drawn by `question_mark`.
inline Bytes cff2_variable_font(const Bytes& question_mark = {}) {
  const Bytes box = joined({cff_op({100, 0}, 21), cff_op({500, 300, 1}, 16), cff_op({}, 6), cff_op({700}, 7),
                            cff_op({-500}, 6)});
  const Bytes box_by_subr = joined({cff_op({0}, 15), cff_op({100, 0}, 21), cff_op({500, 300, 1}, 16),
                                    cff_op({}, 6), cff_op({-107}, 10), cff_op({-500}, 6)});
  std::map<std::string, Bytes> tables = base_tables();
  tables["CFF2"] = cff2_table({{}, box, box_by_subr, question_mark}, {cff_op({700}, 7)});
  tables["fvar"] = fvar_table();
  tables["name"] = name_table({{3, 1, 6, utf16be(U"BoxVariable")}});
  return sfnt(tables, 0x4F54544F);  // 'OTTO'
}

// A collection of whole font files, each face's table offsets moved to its place.
inline Bytes collection(const std::vector<Bytes>& fonts) {
  Bytes out;
  put32(out, 0x74746366);  // 'ttcf'
  put32(out, 0x00010000);
  put32(out, std::uint32_t(fonts.size()));
  std::size_t offset = 12 + 4 * fonts.size();
  std::vector<std::size_t> starts;
  for (const Bytes& font : fonts) {
    starts.push_back(offset);
    put32(out, std::uint32_t(offset));
    offset += (font.size() + 3) / 4 * 4;
  }
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    Bytes font = fonts[i];
    const std::size_t tables = std::size_t(font[4]) << 8 | font[5];
    for (std::size_t t = 0; t < tables; ++t) {
      const std::size_t at = 12 + 16 * t + 8;
      std::uint32_t value = std::uint32_t(font[at]) << 24 | std::uint32_t(font[at + 1]) << 16 |
                            std::uint32_t(font[at + 2]) << 8 | font[at + 3];
      value += std::uint32_t(starts[i]);
      font[at] = std::uint8_t(value >> 24);
      font[at + 1] = std::uint8_t(value >> 16);
      font[at + 2] = std::uint8_t(value >> 8);
      font[at + 3] = std::uint8_t(value);
    }
    out.insert(out.end(), font.begin(), font.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return out;
}

inline Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes bytes(std::size_t(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

inline void write_bytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline const std::string dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string dejavu_sans_bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const std::string dejavu_sans_oblique = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
inline const std::string dejavu_mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const std::string liberation_sans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const std::string liberation_sans_bold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
inline const std::string nimbus_sans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

}  // namespace corvane::test
