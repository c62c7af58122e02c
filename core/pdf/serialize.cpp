#include "core/pdf/serialize.hpp"

#include <charconv>
#include <cmath>
#include <span>
#include <vector>

#include "core/format.hpp"

namespace corvane::pdf {

namespace {

constexpr std::size_t chunk_size = 65536;
constexpr std::uint64_t largest_offset = 9'999'999'999;  // ten digits in a cross-reference line

// Bytes that end a name token, and so must be escaped inside one.
bool is_delimiter(unsigned char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
      return true;
    default:
      return false;
  }
}

void append_hex_byte(std::string& out, unsigned char byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += digits[byte >> 4];
  out += digits[byte & 15];
}

void append_integer(std::string& out, std::int64_t value) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void append_real(std::string& out, float value) {
  if (!std::isfinite(value) || value == 0) {
    out += '0';
    return;
  }
  char buf[80];
  const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr;
  const std::string_view text(buf, std::size_t(end - buf));
  out += text;
  // Without a point a reader takes the token for an integer, which it cannot
  // hold beyond 32 bits.
  if (std::fabs(value) > 2147483647.0 && text.find('.') == std::string_view::npos) out += ".0";
}

void append_name(std::string& out, std::string_view text) {
  out += '/';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x21 || c > 0x7E || c == '#' || is_delimiter(c)) {
      out += '#';
      append_hex_byte(out, c);
    } else {
      out += ch;
    }
  }
}

// Parentheses are always escaped, so the string needs no balancing; line ends
// are escaped because a reader turns a raw CR or CR LF into LF.
void append_string(std::string& out, const String& string) {
  if (string.hex) {
    out += '<';
    for (char ch : string.bytes) append_hex_byte(out, static_cast<unsigned char>(ch));
    out += '>';
    return;
  }
  out += '(';
  for (char ch : string.bytes) {
    switch (ch) {
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += ch; break;
    }
  }
  out += ')';
}

void append_reference(std::string& out, ObjectId id) {
  append_integer(out, id.number);
  out += ' ';
  append_integer(out, id.generation);
  out += " R";
}

bool append_value(std::string& out, const Object& object);

bool append_entries(std::string& out, const Dict& dict) {
  for (const Dict::Entry& entry : dict.entries()) {
    out += ' ';
    append_name(out, entry.key);
    out += ' ';
    if (!append_value(out, entry.value)) return false;
  }
  return true;
}

bool append_dict(std::string& out, const Dict& dict) {
  out += "<<";
  if (!append_entries(out, dict)) return false;
  out += " >>";
  return true;
}

bool append_array(std::string& out, const Array& array) {
  out += '[';
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (i > 0) out += ' ';
    if (!append_value(out, array[i])) return false;
  }
  out += ']';
  return true;
}

// False for a stream, which may only stand as an indirect object.
bool append_value(std::string& out, const Object& object) {
  struct Visitor {
    std::string& out;
    bool operator()(const Null&) { out += "null"; return true; }
    bool operator()(bool value) { out += value ? "true" : "false"; return true; }
    bool operator()(std::int64_t value) { append_integer(out, value); return true; }
    bool operator()(float value) { append_real(out, value); return true; }
    bool operator()(const Name& name) { append_name(out, name.text); return true; }
    bool operator()(const String& string) { append_string(out, string); return true; }
    bool operator()(const Array& array) { return append_array(out, array); }
    bool operator()(const Dict& dict) { return append_dict(out, dict); }
    bool operator()(const Stream&) { return false; }
    bool operator()(ObjectId id) { append_reference(out, id); return true; }
  };
  return std::visit(Visitor{out}, object.value);
}

// Collects the file in a buffer that goes to the sink in chunks, and counts
// the bytes that went out before it for the cross-reference offsets.
class Output {
public:
  explicit Output(const Sink& sink) : sink_(sink) { buffer.reserve(chunk_size + 4096); }

  std::string buffer;

  std::uint64_t position() const { return sent_ + buffer.size(); }

  Status flush_if_full() { return buffer.size() >= chunk_size ? flush() : Status(); }

  Status flush() {
    if (buffer.empty()) return {};
    Status status = sink_(buffer);
    sent_ += buffer.size();
    buffer.clear();
    return status;
  }

  // Large contents skip the buffer rather than being copied through it.
  Status append_bytes(std::string_view bytes) {
    if (bytes.size() < chunk_size) {
      buffer += bytes;
      return flush_if_full();
    }
    if (Status status = flush(); !status) return status;
    sent_ += bytes.size();
    return sink_(bytes);
  }

private:
  const Sink& sink_;
  std::uint64_t sent_ = 0;
};

// Appends to a string that grows as needed: for one object at a time.
struct StringOutput {
  std::string& buffer;
  Status append_bytes(std::string_view bytes) {
    buffer += bytes;
    return {};
  }
  Status flush_if_full() { return {}; }
};

void append_object_start(std::string& out, std::uint32_t number, std::uint16_t generation) {
  append_integer(out, number);
  out += ' ';
  append_integer(out, generation);
  out += " obj\n";
}

// False when a value of the dictionary holds a stream.
bool append_stream_dict(std::string& out, const Dict& dict, std::uint64_t length) {
  out += "<< /Length ";
  append_integer(out, static_cast<std::int64_t>(length));
  bool written = true;
  for (const Dict::Entry& entry : dict.entries()) {
    if (entry.key == "Length") continue;
    out += ' ';
    append_name(out, entry.key);
    out += ' ';
    written = written && append_value(out, entry.value);
  }
  out += " >>\nstream\n";
  return written;
}

Status stream_inside(std::uint32_t number) {
  return Error::message(fmt::format("object {} holds a stream inside another object", {number}));
}

template <class Out>
Status append_indirect(Out& out, std::uint32_t number, const Indirect& indirect) {
  std::string& text = out.buffer;
  append_object_start(text, number, indirect.generation);
  const Stream* stream = indirect.object.as<Stream>();
  bool written = true;
  if (stream) {
    written = append_stream_dict(text, stream->dict, stream->data.size());
    if (written) {
      if (Status status = out.append_bytes(stream->data); !status) return status;
    }
    out.buffer += "\nendstream";
  } else {
    written = append_value(text, indirect.object);
  }
  if (!written) return stream_inside(number);
  out.buffer += "\nendobj\n";
  return out.flush_if_full();
}

// A line of exactly 20 bytes: ten digits of offset, five of generation.
void append_xref_line(std::string& out, std::uint64_t offset, std::uint16_t generation, char kind) {
  char line[] = "0000000000 00000 n \n";
  for (int i = 9; i >= 0; --i, offset /= 10) line[i] = char('0' + offset % 10);
  for (int i = 15; i >= 11; --i, generation = std::uint16_t(generation / 10)) line[i] = char('0' + generation % 10);
  line[17] = kind;
  out.append(line, 20);
}

// One subsection per run of consecutive numbers, so that a file whose
// numbers have gaps needs no entries for them.
void append_xref(std::string& out, std::span<const XrefEntry> entries) {
  // Position k stands for object 0 (the head of the free list) when 0, else
  // for entries[k - 1].
  const auto number_at = [&](std::size_t k) { return k == 0 ? std::uint32_t(0) : entries[k - 1].number; };
  const std::size_t count = entries.size() + 1;
  out += "xref\n";
  for (std::size_t start = 0, end = 0; start < count; start = end) {
    end = start + 1;
    while (end < count && number_at(end) == number_at(end - 1) + 1) ++end;
    append_integer(out, number_at(start));
    out += ' ';
    append_integer(out, static_cast<std::int64_t>(end - start));
    out += '\n';
    for (std::size_t k = start; k < end; ++k) {
      if (k == 0) {
        append_xref_line(out, 0, 65535, 'f');
      } else {
        append_xref_line(out, entries[k - 1].offset, entries[k - 1].generation, 'n');
      }
    }
  }
}

// Entries that describe the structure of the file a trailer was read from;
// carried into ours they would point into the wrong bytes.
bool is_source_structure(std::string_view key) {
  return key == "Size" || key == "Prev" || key == "XRefStm" || key == "Encrypt";
}

bool append_trailer(std::string& out, const Dict& trailer, std::uint32_t highest, std::uint64_t xref_offset) {
  out += "trailer\n<< /Size ";
  append_integer(out, std::int64_t(highest) + 1);
  for (const Dict::Entry& entry : trailer.entries()) {
    if (is_source_structure(entry.key)) continue;
    out += ' ';
    append_name(out, entry.key);
    out += ' ';
    if (!append_value(out, entry.value)) return false;
  }
  out += " >>\nstartxref\n";
  append_integer(out, static_cast<std::int64_t>(xref_offset));
  out += "\n%%EOF\n";
  return true;
}

}  // namespace

void append_header(std::string& out, std::string_view version) {
  out += "%PDF-";
  out += version;
  // A comment of high bytes marks the file as binary for transfer tools.
  out += "\n%\xE2\xE3\xCF\xD3\n";
}

Status append_object(std::string& out, std::uint32_t number, const Indirect& indirect) {
  StringOutput into{out};
  return append_indirect(into, number, indirect);
}

Status append_stream_head(std::string& out, std::uint32_t number, std::uint16_t generation, const Dict& dict,
                          std::uint64_t length) {
  append_object_start(out, number, generation);
  if (!append_stream_dict(out, dict, length)) return stream_inside(number);
  return {};
}

Status append_ending(std::string& out, std::span<const XrefEntry> entries, const Dict& trailer,
                     std::uint32_t highest, std::uint64_t xref_offset) {
  if (xref_offset > largest_offset) return Error::message("the file is too large for a cross-reference table");
  append_xref(out, entries);
  if (!append_trailer(out, trailer, highest, xref_offset)) return Error::message("the trailer holds a stream");
  return {};
}

Status serialize(const Document& document, const Sink& sink) {
  Output out(sink);
  append_header(out.buffer, document.version);
  std::vector<XrefEntry> entries;
  entries.reserve(document.objects().size());
  for (const auto& [number, indirect] : document.objects()) {
    entries.push_back(XrefEntry{number, indirect.generation, out.position()});
    if (Status status = append_indirect(out, number, indirect); !status) return status;
  }
  const std::uint32_t highest = document.objects().empty() ? 0 : document.objects().rbegin()->first;
  if (Status status = append_ending(out.buffer, entries, document.trailer, highest, out.position()); !status) {
    return status;
  }
  return out.flush();
}

Result<std::string> to_bytes(const Document& document) {
  std::string bytes;
  Status status = serialize(document, [&](std::string_view piece) {
    bytes += piece;
    return Status();
  });
  if (!status) return std::move(status).error();
  return bytes;
}

std::uint64_t estimate_size(const Document& document) {
  std::uint64_t size = 0;
  for (const auto& [number, indirect] : document.objects()) {
    size += 96;
    if (const Stream* stream = indirect.object.as<Stream>()) size += stream->data.size();
  }
  return size;
}

}  // namespace corvane::pdf
