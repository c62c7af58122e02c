// Strings of the 'name' table.
#include "core/font/sfnt.hpp"
#include "core/utf8.hpp"

namespace corvane::font::sfnt {

namespace {

// Platform 0 and Windows (platform 3) encodings 0 and 1 are the records read as UTF-16BE; any
// other record can only serve as the printable-ASCII fallback.
bool unicode_record(std::uint16_t platform, std::uint16_t encoding) {
  return platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1));
}

// UTF-16BE to UTF-8; nothing when a surrogate is unpaired or a byte is left over.
std::optional<std::string> decode_utf16be(Bytes bytes) {
  // An odd length would leave a byte with no partner.
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 2) {
    // The dereference always has a value because the length is even and `at` stays below it.
    char32_t unit = *u16(bytes, at);
    // A low surrogate reached here has no high surrogate before it.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const auto low = u16(bytes, at + 2);
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra step of
      // two skips the low unit.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (*low - 0xDC00);
      at += 2;
    }
    utf8::append(out, unit);
  }
  return out;
}

bool printable_ascii(Bytes bytes) {
  for (std::uint8_t byte : bytes) {
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  // An empty record is never taken as a fallback.
  return !bytes.empty();
}

}  // namespace

std::optional<std::string> name_string(const Face& face, std::uint16_t name_id) {
  const auto count = u16(face.name, 2);
  const auto storage_at = u16(face.name, 4);
  if (!count || !storage_at) return std::nullopt;
  const Bytes storage = tail(face.name, *storage_at);
  std::optional<std::string> fallback;
  for (std::size_t i = 0; i < *count; ++i) {
    // Records are 12 bytes from offset 6: platform, encoding, language, name id, length and
    // offset.
    const std::size_t record = 6 + i * 12;
    const auto length = u16(face.name, record + 8);
    const auto offset = u16(face.name, record + 10);
    // Length and offset are the last two fields, so when they are present the earlier fields read
    // below are present too; a record cut short by the table's end stops the loop.
    if (!length || !offset) break;
    const std::uint16_t platform = *u16(face.name, record);
    const std::uint16_t encoding = *u16(face.name, record + 2);
    const auto bytes = slice(storage, *offset, *length);
    if (platform > 4 || *u16(face.name, record + 6) != name_id || !bytes) continue;
    if (unicode_record(platform, encoding)) {
      auto text = decode_utf16be(*bytes);
      // Text that is only whitespace keeps the search going.
      if (text && !utf8::trim(*text).empty()) return text;
    }
    if (!fallback && printable_ascii(*bytes)) fallback = std::string(bytes->begin(), bytes->end());
  }
  return fallback;
}

}  // namespace corvane::font::sfnt
