// A data file's bytes read in pieces, looked over before they are decoded,
// and decoded piece by piece for the reader: no more of a file is held at
// once than a piece, whatever its size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/data/csv.hpp"
#include "core/data/encoding.hpp"
#include "core/error.hpp"
#include "core/files.hpp"

namespace corvane::data {

// The bytes of a data file, from the file itself or from memory.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  // The size when opened.
  virtual std::uint64_t size() const = 0;
  // Up to `most` bytes from `offset`, empty past the end; valid until the
  // next read.
  virtual Result<std::string_view> read(std::uint64_t offset, std::size_t most) = 0;
};

class FileBytes final : public ByteSource {
public:
  FileBytes(Path path, files::ReadFile file) : path_(std::move(path)), file_(std::move(file)) {}
  std::uint64_t size() const override { return file_.size(); }
  Result<std::string_view> read(std::uint64_t offset, std::size_t most) override;

private:
  Path path_;
  files::ReadFile file_;
  std::string buffer_;
};

class MemoryBytes final : public ByteSource {
public:
  explicit MemoryBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Result<std::string_view> read(std::uint64_t offset, std::size_t most) override {
    return std::string_view(bytes_).substr(std::min<std::uint64_t>(offset, bytes_.size()), most);
  }

private:
  std::string bytes_;
};

// The bytes read at once.
inline constexpr std::size_t piece_bytes = std::size_t(1) << 20;

// What one look over the bytes from `start` finds.
struct Survey {
  // CR and LF bytes: no text decoded from the bytes has more line ends.
  std::uint64_t line_breaks = 0;
  // Whether the bytes are well-formed UTF-8, when asked.
  bool utf8 = true;
  // Whether the survey stopped at a stretch of more than `stretch` bytes
  // without a CR, LF or escape byte; where it stopped.
  bool overlong = false;
  std::uint64_t end = 0;
};
Result<Survey> survey(ByteSource& bytes, std::uint64_t start, bool check_utf8, std::uint64_t stretch);

// The text of bytes decoded piece by piece from `start`, for a reader.
class DecodedText final : public TextSource {
public:
  DecodedText(ByteSource& bytes, std::uint64_t start, std::string_view encoding)
      : bytes_(bytes), decoder_(encoding), offset_(start) {}

  bool more(std::string& out) override;

  // The error that ended the reading early, if any.
  const std::optional<Error>& error() const { return error_; }
  bool malformed() const { return decoder_.malformed(); }
  // U+FFFD characters in the text so far.
  std::uint64_t replacements() const { return replacements_; }
  // About where in the bytes the text's byte `decoded` came from: exactly
  // for UTF-8, in proportion within a piece otherwise.
  std::uint64_t byte_position(std::uint64_t decoded) const;

private:
  ByteSource& bytes_;
  Decoder decoder_;
  std::uint64_t offset_;
  bool ended_ = false;
  std::optional<Error> error_;
  std::uint64_t replacements_ = 0;
  // The last piece: where its bytes and its text start, and their lengths.
  std::uint64_t piece_offset_ = 0;
  std::uint64_t piece_bytes_ = 0;
  std::uint64_t text_offset_ = 0;
  std::uint64_t text_bytes_ = 0;
};

}  // namespace corvane::data
