// CFF2 to CFF. Both share the charstring operators and the dictionary
// encoding; CFF2 adds blends, counts its INDEXes in 32 bits, leaves glyph
// widths to 'hmtx' and has no endchar, no names and no charset. The CFF
// written here is CID-keyed, as CFF2 always has font dictionaries, and its
// charstrings are flat: CFF2 subroutines end without "return", so inlining
// them is simpler and as sound as rewriting them.
#include "core/font/cff2.hpp"

#include <array>
#include <cmath>
#include <string>

#include "core/font/sfnt.hpp"

namespace corvane::font::cff2 {

namespace {

// An unsigned big-endian number of 1, 2 or 4 bytes.
std::optional<std::uint32_t> unsigned_of(Bytes bytes, std::size_t at, std::size_t size) {
  if (size == 1) return sfnt::u8(bytes, at);
  if (size == 2) return sfnt::u16(bytes, at);
  return sfnt::u32(bytes, at);
}

using sfnt::u16;
using sfnt::u32;
using sfnt::u8;
using Out = std::vector<std::uint8_t>;

// Charstring operators.
enum Op : std::uint16_t {
  hstem = 1, vstem = 3, rlineto = 5, hlineto = 6, vlineto = 7, rrcurveto = 8, callsubr = 10, return_ = 11,
  endchar = 14, vsindex = 15, blend = 16, hstemhm = 18, hintmask = 19, cntrmask = 20, vstemhm = 23,
  rcurveline = 24, rlinecurve = 25, vvcurveto = 26, hhcurveto = 27, callgsubr = 29, vhcurveto = 30,
  hvcurveto = 31,
};

// Dictionary operators, escaped ones as 12 << 8 | code.
namespace key {
constexpr std::uint16_t charset = 15, charstrings = 17, private_ = 18, subrs = 19, default_width = 20,
                        vsindex = 22, blend = 23, vstore = 24, font_matrix = 12 << 8 | 7, ros = 12 << 8 | 30,
                        cid_count = 12 << 8 | 34, fd_array = 12 << 8 | 36, fd_select = 12 << 8 | 37;
}  // namespace key

constexpr std::size_t cff_max_operands = 48;
constexpr std::size_t cff2_max_operands = 513;
// The subroutine nesting both formats allow.
constexpr int max_subr_depth = 10;
// A glyph's flattened outline; far above any real glyph, low enough that
// subroutines calling each other many times over cannot blow a glyph up.
constexpr std::size_t max_charstring = 1 << 16;

// One operand as written, and its value when it is an integer.
struct Operand {
  Bytes raw;
  std::optional<std::int32_t> integer;
};

std::int32_t subr_bias(std::size_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

// A charstring number at `at`: 28, 32..254 or 255 (16.16 fixed).
std::optional<Operand> charstring_number(Bytes bytes, std::size_t at) {
  const std::uint8_t b0 = bytes[at];
  const auto take = [&](std::size_t length, std::optional<std::int32_t> value) -> std::optional<Operand> {
    const auto raw = sfnt::slice(bytes, at, length);
    if (!raw) return std::nullopt;
    return Operand{*raw, value};
  };
  if (b0 == 28) {
    const auto v = sfnt::i16(bytes, at + 1);
    return v ? take(3, *v) : std::nullopt;
  }
  if (b0 <= 246) return take(1, b0 - 139);
  if (b0 == 255) return take(5, std::nullopt);
  const auto b1 = u8(bytes, at + 1);
  if (!b1) return std::nullopt;
  if (b0 <= 250) return take(2, (b0 - 247) * 256 + *b1 + 108);
  return take(2, -(b0 - 251) * 256 - *b1 - 108);
}

// A dictionary number at `at`: as in charstrings, but 29 is a 32-bit integer
// and 30 a real in nibbles, and 255 is reserved.
std::optional<Operand> dict_number(Bytes bytes, std::size_t at) {
  const std::uint8_t b0 = bytes[at];
  if (b0 == 29) {
    const auto v = u32(bytes, at + 1);
    if (!v) return std::nullopt;
    return Operand{bytes.subspan(at, 5), std::int32_t(*v)};
  }
  if (b0 == 30) {
    for (std::size_t end = at + 1; end < bytes.size(); ++end) {
      if ((bytes[end] & 0x0F) == 0x0F || (bytes[end] >> 4) == 0x0F) return Operand{bytes.subspan(at, end + 1 - at), {}};
    }
    return std::nullopt;
  }
  if (b0 == 255) return std::nullopt;
  return charstring_number(bytes, at);
}

// An operator at `at` and its length; 12 escapes a second byte.
std::pair<std::uint16_t, std::size_t> operator_at(Bytes bytes, std::size_t at) {
  if (bytes[at] != 12) return {bytes[at], 1};
  const auto second = u8(bytes, at + 1);
  return {std::uint16_t(12 << 8 | second.value_or(0xFF)), 2};
}

// Reduces the operands of a blend to the defaults: n defaults, n × regions
// deltas, then n.
bool apply_blend(std::vector<Operand>& stack, std::span<const std::uint16_t> region_counts, std::uint16_t vsindex) {
  if (stack.empty() || vsindex >= region_counts.size() || !stack.back().integer) return false;
  const std::int64_t n = *stack.back().integer;
  stack.pop_back();
  const std::int64_t values = n * (std::int64_t(region_counts[vsindex]) + 1);
  if (n < 0 || values > std::int64_t(stack.size())) return false;
  const auto deltas = stack.end() - (values - n);
  stack.erase(deltas, stack.end());
  return true;
}

void append_operator(Out& out, std::uint16_t op) {
  if (op > 0xFF) out.push_back(12);
  out.push_back(std::uint8_t(op));
}

void append_operands(Out& out, std::span<const Operand> operands) {
  for (const Operand& operand : operands) out.insert(out.end(), operand.raw.begin(), operand.raw.end());
}

// CFF takes at most 48 operands per operator. A longer run is cut into
// operators that draw the same: lengths that keep each operator's grouping
// (pairs, sextets, alternating directions), the leading odd operand of
// hhcurveto and vvcurveto with the first piece only, and the final line or
// curve of rcurveline and rlinecurve with the last.
bool append_cut(Out& out, std::uint16_t op, std::span<const Operand> operands) {
  struct Cut {
    std::size_t piece;      // operands per piece but the last
    std::uint16_t piece_op;  // the operator of those pieces
  };
  Cut cut{};
  switch (op) {
    case hstem: case vstem: case hstemhm: case vstemhm: case rlineto: case rrcurveto: case hlineto: case vlineto:
      cut = {48, op};
      break;
    case hvcurveto: case vhcurveto: cut = {40, op}; break;
    case hhcurveto: case vvcurveto: cut = {44, op}; break;
    case rcurveline: cut = {42, rrcurveto}; break;
    case rlinecurve: cut = {42, rlineto}; break;
    default:
      if (operands.size() > cff_max_operands) return false;
  }
  if ((op == hhcurveto || op == vvcurveto) && operands.size() % 2 == 1 && operands.size() > cff_max_operands) {
    append_operands(out, operands.first(cut.piece + 1));
    append_operator(out, op);
    operands = operands.subspan(cut.piece + 1);
  }
  while (operands.size() > cff_max_operands) {
    append_operands(out, operands.first(cut.piece));
    append_operator(out, cut.piece_op);
    operands = operands.subspan(cut.piece);
  }
  append_operands(out, operands);
  append_operator(out, op);
  return true;
}

class Flattener {
public:
  explicit Flattener(const CharstringContext& context) : context_(context), vsindex_(context.vsindex) {}

  std::optional<Out> run(Bytes charstring) {
    if (!walk(charstring, 0)) return std::nullopt;
    out_.push_back(endchar);
    return std::move(out_);
  }

private:
  bool walk(Bytes code, int depth) {
    for (std::size_t at = 0; at < code.size();) {
      if (code[at] == 28 || code[at] >= 32) {
        const auto number = charstring_number(code, at);
        if (!number || stack_.size() >= cff2_max_operands) return false;
        stack_.push_back(*number);
        at += number->raw.size();
        continue;
      }
      const auto [op, length] = operator_at(code, at);
      at += length;
      if (op == return_) return true;
      if (!apply(op, code, at, depth)) return false;
      if (out_.size() > max_charstring) return false;
    }
    return true;
  }

  bool apply(std::uint16_t op, Bytes code, std::size_t& at, int depth) {
    switch (op) {
      case callsubr: return call(context_.local_subrs, depth);
      case callgsubr: return call(context_.global_subrs, depth);
      case vsindex:
        if (stack_.size() != 1 || !stack_[0].integer || *stack_[0].integer < 0) return false;
        vsindex_ = std::uint16_t(*stack_[0].integer);
        stack_.clear();
        return true;
      case blend: return apply_blend(stack_, context_.region_counts, vsindex_);
      case endchar: return false;  // CFF2 has none
      case hstem: case vstem: case hstemhm: case vstemhm:
        stems_ += stack_.size() / 2;
        return flush(op);
      case hintmask: case cntrmask: return mask(op, code, at);
      default: return flush(op);
    }
  }

  bool call(std::span<const Bytes> subrs, int depth) {
    if (stack_.empty() || !stack_.back().integer || depth >= max_subr_depth) return false;
    const std::int64_t index = std::int64_t(*stack_.back().integer) + subr_bias(subrs.size());
    stack_.pop_back();
    if (index < 0 || index >= std::int64_t(subrs.size())) return false;
    return walk(subrs[std::size_t(index)], depth + 1);
  }

  // Operands before a mask are vertical stems declared in passing; they are
  // written as a vstemhm of their own, so that no run of them is too long.
  bool mask(std::uint16_t op, Bytes code, std::size_t& at) {
    if (!stack_.empty()) {
      stems_ += stack_.size() / 2;
      if (!flush(vstemhm)) return false;
    }
    const std::size_t length = (stems_ + 7) / 8;
    const auto bytes = sfnt::slice(code, at, length);
    if (!bytes) return false;
    append_operator(out_, op);
    out_.insert(out_.end(), bytes->begin(), bytes->end());
    at += length;
    return true;
  }

  bool flush(std::uint16_t op) {
    const bool written = append_cut(out_, op, stack_);
    stack_.clear();
    return written;
  }

  const CharstringContext& context_;
  std::uint16_t vsindex_;
  std::vector<Operand> stack_;
  std::size_t stems_ = 0;
  Out out_;
};

// An INDEX: CFF2 counts in 32 bits, CFF in 16.
struct Index {
  std::vector<Bytes> items;
  std::size_t end = 0;
};

std::optional<Index> read_index(Bytes table, std::size_t at, bool wide_count) {
  const std::optional<std::uint32_t> count = unsigned_of(table, at, wide_count ? 4 : 2);
  if (!count) return std::nullopt;
  at += wide_count ? 4 : 2;
  if (*count == 0) return Index{{}, at};
  const auto off_size = u8(table, at);
  if (!off_size || *off_size < 1 || *off_size > 4) return std::nullopt;
  const std::size_t offsets = at + 1;
  if (std::uint64_t(*count) + 1 > (table.size() - std::min(table.size(), offsets)) / *off_size) return std::nullopt;
  const auto offset = [&](std::size_t i) {
    std::uint32_t value = 0;
    for (std::size_t b = 0; b < *off_size; ++b) value = value << 8 | table[offsets + i * *off_size + b];
    return value;
  };
  const std::size_t data = offsets + (std::size_t(*count) + 1) * *off_size - 1;  // offsets count from 1
  Index index;
  index.items.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    const std::uint32_t start = offset(i), end = offset(i + 1);
    const auto item = end >= start ? sfnt::slice(table, data + start, end - start) : std::nullopt;
    if (!item) return std::nullopt;
    index.items.push_back(*item);
  }
  index.end = data + offset(*count);
  return index;
}

// A dictionary as operators with their operands, blends reduced to their
// defaults and vsindex taken out (into `vsindex`).
struct DictEntry {
  std::uint16_t op = 0;
  std::vector<Operand> operands;
};

struct Dict {
  std::vector<DictEntry> entries;
  std::uint16_t vsindex = 0;

  const DictEntry* find(std::uint16_t op) const {
    for (const DictEntry& entry : entries) {
      if (entry.op == op) return &entry;
    }
    return nullptr;
  }
  // The integer operand `i` of an operator.
  std::optional<std::int32_t> integer(std::uint16_t op, std::size_t i = 0) const {
    const DictEntry* entry = find(op);
    if (!entry || i >= entry->operands.size()) return std::nullopt;
    return entry->operands[i].integer;
  }
};

std::optional<Dict> read_dict(Bytes bytes, std::span<const std::uint16_t> region_counts) {
  Dict dict;
  std::vector<Operand> stack;
  for (std::size_t at = 0; at < bytes.size();) {
    if (bytes[at] >= 28 && bytes[at] != 31) {
      const auto number = dict_number(bytes, at);
      if (!number || stack.size() >= cff2_max_operands) return std::nullopt;
      stack.push_back(*number);
      at += number->raw.size();
      continue;
    }
    const auto [op, length] = operator_at(bytes, at);
    at += length;
    if (op == key::blend) {
      if (!apply_blend(stack, region_counts, dict.vsindex)) return std::nullopt;
      continue;
    }
    if (op == key::vsindex) {
      if (stack.size() != 1 || !stack[0].integer || *stack[0].integer < 0) return std::nullopt;
      dict.vsindex = std::uint16_t(*stack[0].integer);
    } else {
      dict.entries.push_back({op, std::move(stack)});
    }
    stack.clear();
  }
  return dict;
}

// The region count of each item variation data of the store at `at`: a
// length, then the store (format, region list offset, data count, offsets).
std::optional<std::vector<std::uint16_t>> read_region_counts(Bytes table, std::size_t at) {
  const std::size_t store = at + 2;
  const auto count = u16(table, store + 6);
  if (!count) return std::nullopt;
  std::vector<std::uint16_t> counts;
  for (std::size_t i = 0; i < *count; ++i) {
    const auto offset = u32(table, store + 8 + 4 * i);
    const auto regions = offset ? u16(table, store + *offset + 4) : std::nullopt;
    if (!regions) return std::nullopt;
    counts.push_back(*regions);
  }
  return counts;
}

// The font dictionary of every glyph: formats 0, 3 and 4, or dictionary 0
// for every glyph when the font has no FDSelect.
std::optional<std::vector<std::uint16_t>> read_fd_select(Bytes table, std::optional<std::int32_t> at,
                                                         std::size_t glyphs) {
  std::vector<std::uint16_t> fds(glyphs, 0);
  if (!at) return fds;
  const std::size_t start = std::size_t(std::uint32_t(*at));
  const auto format = u8(table, start);
  if (format == 0) {
    for (std::size_t g = 0; g < glyphs; ++g) {
      const auto fd = u8(table, start + 1 + g);
      if (!fd) return std::nullopt;
      fds[g] = *fd;
    }
    return fds;
  }
  if (format != 3 && format != 4) return std::nullopt;
  const bool wide = format == 4;  // 32-bit glyph ids and 16-bit dictionary numbers
  const std::size_t id_size = wide ? 4 : 2, range_size = wide ? 6 : 3;
  const auto glyph_id = [&](std::size_t at) { return unsigned_of(table, at, id_size); };
  const auto ranges = glyph_id(start + 1);
  if (!ranges) return std::nullopt;
  const std::size_t first_range = start + 1 + id_size;
  for (std::size_t r = 0; r < *ranges; ++r) {
    const std::size_t at_range = first_range + r * range_size;
    const auto first = glyph_id(at_range);
    const auto fd = unsigned_of(table, at_range + id_size, wide ? 2 : 1);
    const auto end = glyph_id(at_range + range_size);  // the next range's first, or the sentinel
    if (!first || !fd || !end || *first > *end) return std::nullopt;
    for (std::size_t g = *first; g < std::min<std::size_t>(*end, glyphs); ++g) fds[g] = *fd;
  }
  return fds;
}

// A CFF2 font as far as CFF needs it.
struct Source {
  Bytes top_matrix;  // the FontMatrix operands as written; empty when absent
  std::vector<Bytes> charstrings;
  std::vector<std::uint16_t> fd_of_glyph;
  std::vector<Dict> privates;  // of each font dictionary
  std::vector<CharstringContext> contexts;  // of each font dictionary
};

std::optional<Dict> read_private(Bytes table, const Dict& font_dict, std::span<const std::uint16_t> region_counts,
                                 std::vector<Bytes>& local_subrs) {
  const auto size = font_dict.integer(key::private_, 0), offset = font_dict.integer(key::private_, 1);
  if (!size || !offset || *size < 0 || *offset < 0) return std::nullopt;
  const auto bytes = sfnt::slice(table, std::size_t(*offset), std::size_t(*size));
  if (!bytes) return std::nullopt;
  std::optional<Dict> dict = read_dict(*bytes, region_counts);
  if (!dict) return std::nullopt;
  if (const auto subrs_at = dict->integer(key::subrs)) {
    const auto index = read_index(table, std::size_t(*offset) + std::size_t(std::uint32_t(*subrs_at)), true);
    if (!index) return std::nullopt;
    local_subrs = index->items;
  }
  return dict;
}

std::optional<Source> read_source(Bytes table) {
  const auto major = u8(table, 0);
  const auto header_size = u8(table, 2);
  const auto top_length = u16(table, 3);
  if (major != 2 || !header_size || !top_length) return std::nullopt;
  const auto top_bytes = sfnt::slice(table, *header_size, *top_length);
  if (!top_bytes) return std::nullopt;
  const std::optional<Dict> top = read_dict(*top_bytes, {});
  const auto global = top ? read_index(table, *header_size + std::size_t(*top_length), true) : std::nullopt;
  if (!global) return std::nullopt;

  std::vector<std::uint16_t> region_counts;
  if (const auto store = top->integer(key::vstore)) {
    const auto counts = read_region_counts(table, std::size_t(std::uint32_t(*store)));
    if (!counts) return std::nullopt;
    region_counts = *counts;
  }
  const auto charstrings_at = top->integer(key::charstrings), fd_array_at = top->integer(key::fd_array);
  if (!charstrings_at || !fd_array_at) return std::nullopt;
  const auto glyphs = read_index(table, std::size_t(std::uint32_t(*charstrings_at)), true);
  const auto font_dicts = read_index(table, std::size_t(std::uint32_t(*fd_array_at)), true);
  if (!glyphs || glyphs->items.empty() || glyphs->items.size() > 0xFFFF || !font_dicts) return std::nullopt;
  // CFF numbers font dictionaries in one byte.
  if (font_dicts->items.empty() || font_dicts->items.size() > 256) return std::nullopt;

  Source source;
  if (const DictEntry* matrix = top->find(key::font_matrix); matrix && !matrix->operands.empty()) {
    const Bytes first = matrix->operands.front().raw, last = matrix->operands.back().raw;
    source.top_matrix = Bytes(first.data(), std::size_t(last.data() + last.size() - first.data()));
  }
  source.charstrings = glyphs->items;
  const auto fds = read_fd_select(table, top->integer(key::fd_select), glyphs->items.size());
  if (!fds) return std::nullopt;
  source.fd_of_glyph = *fds;
  for (Bytes font_dict_bytes : font_dicts->items) {
    const std::optional<Dict> font_dict = read_dict(font_dict_bytes, {});
    CharstringContext context{global->items, {}, region_counts, 0};
    std::optional<Dict> private_dict =
        font_dict ? read_private(table, *font_dict, region_counts, context.local_subrs) : std::nullopt;
    if (!private_dict) return std::nullopt;
    context.vsindex = private_dict->vsindex;
    source.privates.push_back(std::move(*private_dict));
    source.contexts.push_back(std::move(context));
  }
  for (std::uint16_t fd : source.fd_of_glyph) {
    if (fd >= source.privates.size()) return std::nullopt;
  }
  return source;
}

void append16(Out& out, std::uint32_t value) {
  out.push_back(std::uint8_t(value >> 8));
  out.push_back(std::uint8_t(value));
}

// Offsets are written in five bytes whatever their value, so that a
// dictionary's size is known before the offsets it holds.
void append_offset(Out& out, std::uint32_t value) {
  out.push_back(29);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

void append_small(Out& out, std::int32_t value) {
  if (value >= -107 && value <= 107) {
    out.push_back(std::uint8_t(value + 139));
  } else {
    append_offset(out, std::uint32_t(value));
  }
}

Out index_of(std::span<const Out> items) {
  Out out;
  append16(out, std::uint32_t(items.size()));
  if (items.empty()) return out;
  std::uint64_t total = 1;
  for (const Out& item : items) total += item.size();
  const std::uint8_t off_size = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : total <= 0xFFFFFF ? 3 : 4;
  out.push_back(off_size);
  const auto append_offset_of = [&](std::uint64_t value) {
    for (int b = off_size - 1; b >= 0; --b) out.push_back(std::uint8_t(value >> (8 * b)));
  };
  std::uint64_t offset = 1;
  append_offset_of(offset);
  for (const Out& item : items) append_offset_of(offset += item.size());
  for (const Out& item : items) out.insert(out.end(), item.begin(), item.end());
  return out;
}

// The CFF private dictionary: the CFF2 one without its subroutines (they
// are inlined), and a default width, since some readers refuse an empty one.
Out private_of(const Dict& dict) {
  Out out;
  for (const DictEntry& entry : dict.entries) {
    if (entry.op == key::subrs) continue;
    append_operands(out, entry.operands);
    append_operator(out, entry.op);
  }
  append_small(out, 0);
  append_operator(out, key::default_width);
  return out;
}

// Each glyph its own CID: glyphs 1 to n − 1 as one range from CID 1.
Out identity_charset(std::size_t glyphs) {
  if (glyphs < 2) return Out{0};
  Out out{2};
  append16(out, 1);
  append16(out, std::uint32_t(glyphs - 2));
  return out;
}

struct Offsets {
  std::uint32_t charset = 0, fd_select = 0, charstrings = 0, fd_array = 0;
};

Out top_dict(const Source& source, const Offsets& at) {
  Out out;
  // Registry "Adobe" and ordering "Identity" are the first two strings of the
  // String INDEX, numbered after the 391 standard strings.
  append_small(out, 391);
  append_small(out, 392);
  append_small(out, 0);
  append_operator(out, key::ros);
  if (!source.top_matrix.empty()) {
    out.insert(out.end(), source.top_matrix.begin(), source.top_matrix.end());
    append_operator(out, key::font_matrix);
  }
  append_offset(out, std::uint32_t(source.charstrings.size()));
  append_operator(out, key::cid_count);
  append_offset(out, at.charset);
  append_operator(out, key::charset);
  append_offset(out, at.fd_select);
  append_operator(out, key::fd_select);
  append_offset(out, at.charstrings);
  append_operator(out, key::charstrings);
  append_offset(out, at.fd_array);
  append_operator(out, key::fd_array);
  return out;
}

Out font_dict_of(std::uint32_t private_size, std::uint32_t private_at) {
  Out out;
  append_offset(out, private_size);
  append_offset(out, private_at);
  append_operator(out, key::private_);
  return out;
}

Out write_cff(const Source& source, std::span<const Out> charstrings, std::string_view name) {
  std::vector<Out> privates;
  for (const Dict& dict : source.privates) privates.push_back(private_of(dict));
  const Out fd_select_bytes = [&] {
    Out out{0};  // format 0: one byte per glyph
    for (std::uint16_t fd : source.fd_of_glyph) out.push_back(std::uint8_t(fd));
    return out;
  }();
  const Out charset_bytes = identity_charset(source.charstrings.size());
  const Out charstrings_index = index_of(charstrings);
  const Out name_index = index_of(std::array{Out(name.begin(), name.end())});
  const Out strings = index_of(std::array{Out{'A', 'd', 'o', 'b', 'e'}, Out{'I', 'd', 'e', 'n', 't', 'i', 't', 'y'}});
  const Out no_subrs = index_of(std::span<const Out>());

  // Every offset is five bytes, so the sizes before the data do not depend
  // on where the data lands.
  const std::size_t top_size = index_of(std::array{top_dict(source, {})}).size();
  const std::size_t head = 4 + name_index.size() + top_size + strings.size() + no_subrs.size();
  Offsets at;
  at.charset = std::uint32_t(head);
  at.fd_select = std::uint32_t(at.charset + charset_bytes.size());
  at.charstrings = std::uint32_t(at.fd_select + fd_select_bytes.size());
  at.fd_array = std::uint32_t(at.charstrings + charstrings_index.size());
  std::vector<Out> font_dicts(privates.size(), font_dict_of(0, 0));
  std::size_t private_at = at.fd_array + index_of(font_dicts).size();
  for (std::size_t i = 0; i < privates.size(); ++i) {
    font_dicts[i] = font_dict_of(std::uint32_t(privates[i].size()), std::uint32_t(private_at));
    private_at += privates[i].size();
  }

  Out out{1, 0, 4, 4};  // version 1.0, header size, offsets of four bytes
  const auto append = [&](const Out& part) { out.insert(out.end(), part.begin(), part.end()); };
  append(name_index);
  append(index_of(std::array{top_dict(source, at)}));
  append(strings);
  append(no_subrs);
  append(charset_bytes);
  append(fd_select_bytes);
  append(charstrings_index);
  append(index_of(font_dicts));
  for (const Out& part : privates) append(part);
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> to_cff_charstring(Bytes charstring, const CharstringContext& context) {
  return Flattener(context).run(charstring);
}

std::optional<std::vector<std::uint8_t>> to_cff(Bytes table, std::string_view name) {
  const std::optional<Source> source = read_source(table);
  if (!source) return std::nullopt;
  std::vector<Out> charstrings;
  charstrings.reserve(source->charstrings.size());
  for (std::size_t glyph = 0; glyph < source->charstrings.size(); ++glyph) {
    auto flat = to_cff_charstring(source->charstrings[glyph], source->contexts[source->fd_of_glyph[glyph]]);
    if (!flat) return std::nullopt;
    charstrings.push_back(std::move(*flat));
  }
  return write_cff(*source, charstrings, name);
}

}  // namespace corvane::font::cff2
