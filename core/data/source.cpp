/*
 * Reads a data file's bytes a piece at a time, surveys them for line breaks, UTF-8 validity and
 * overlong runs, and decodes them into text. Each view FileBytes returns lives in one reused
 * buffer until its next read; survey and DecodedText::more read forward and take an empty piece as
 * the end. DecodedText keeps the spans of its last piece so byte_position can map text back to
 * bytes.
 */
#include "core/data/source.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvane::data {

Result<std::string_view> FileBytes::read(std::uint64_t offset, std::size_t most) {
  buffer_.resize(most);
  std::size_t done = 0;
  while (done < most) {
    // pread may return fewer bytes than asked, so reading goes on from offset plus done; only a
    // count of zero ends the piece short.
    const ssize_t count = ::pread(file_.fd(), buffer_.data() + done, most - done, off_t(offset + done));
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return Error::io(path_, errno);
    }
    done += std::size_t(count);
  }
  return std::string_view(buffer_).substr(0, done);
}

Result<Survey> survey(ByteSource& bytes, std::uint64_t start, bool check_utf8, std::uint64_t stretch) {
  Survey found;
  Decoder utf8(encoding_name(Encoding::Utf8));
  std::string scratch;
  std::uint64_t run = 0;  // bytes since the last CR, LF or escape
  for (std::uint64_t offset = start;;) {
    const Result<std::string_view> piece = bytes.read(offset, piece_bytes);
    if (!piece) return piece.error();
    const bool last = piece->empty();
    if (check_utf8 && found.utf8) {
      scratch.clear();
      utf8.decode(*piece, last, scratch);
      found.utf8 = !utf8.malformed();
    }
    const char* const data = piece->data();
    for (std::size_t i = 0; i < piece->size(); ++i) {
      const char byte = data[i];
      if (byte == '\n' || byte == '\r') {
        ++found.line_breaks;
        run = 0;
      } else if (byte == '\x1B') {
        run = 0;
      } else if (++run > stretch) {
        found.overlong = true;
        found.end = offset + i + 1;
        return found;
      }
    }
    offset += piece->size();
    if (last) {
      found.end = offset;
      return found;
    }
  }
}

bool DecodedText::more(std::string& out) {
  if (ended_) return false;
  Result<std::string_view> piece = bytes_.read(offset_, piece_bytes);
  if (!piece) {
    error_ = std::move(piece).error();
    ended_ = true;
    return false;
  }
  const std::size_t before = out.size();
  ended_ = piece->empty();
  decoder_.decode(*piece, ended_, out);
  const std::string_view text = std::string_view(out).substr(before);
  replacements_ += count_replacements(text);
  piece_offset_ = offset_;
  piece_bytes_ = piece->size();
  text_offset_ += text_bytes_;
  text_bytes_ = text.size();
  offset_ += piece->size();
  return true;
}

std::uint64_t DecodedText::byte_position(std::uint64_t decoded) const {
  if (decoded <= text_offset_) return piece_offset_;
  const std::uint64_t into = std::min(decoded - text_offset_, text_bytes_);
  if (into == text_bytes_) return piece_offset_ + piece_bytes_;
  // Otherwise the position is taken in proportion: a piece of 1000 bytes decoded to 2000 text
  // bytes maps text byte 500 of the piece to its byte 250.
  return piece_offset_ + (piece_bytes_ == text_bytes_ ? into : into * piece_bytes_ / text_bytes_);
}

}  // namespace corvane::data
