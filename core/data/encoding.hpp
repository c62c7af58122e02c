// Text encodings of data files: the byte order mark, the guess for unmarked
// bytes, and decoding to UTF-8 with malformed input replaced by U+FFFD.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/settings.hpp"

namespace corvane::data {

struct Decoded {
  std::string text;        // UTF-8
  bool malformed = false;  // at least one sequence became U+FFFD
};

// The encoding's name in the WHATWG Encoding Standard.
std::string_view encoding_name(Encoding encoding);

// The encoding a UTF-8, UTF-16LE or UTF-16BE byte order mark names.
std::optional<std::string_view> bom_encoding(std::string_view bytes);

// The encoding of unmarked bytes: UTF-8 when they are valid UTF-8, otherwise
// the detector's guess as a WHATWG name, windows-1252 when it has none that
// this build decodes.
std::string_view detect_encoding(std::string_view bytes);

// The encoding that decodes bytes starting this way: the one their byte order
// mark names, or else `encoding`; and the length of the mark, which is dropped.
struct Decoding {
  std::string_view encoding;
  std::size_t mark = 0;
};
Decoding decoding_of(std::string_view start, std::string_view encoding);

// Decodes bytes handed in pieces as decode() decodes them whole: a sequence
// that one piece leaves unfinished is decoded with the next piece.
class Decoder {
public:
  // `encoding` as decoding_of() gives it, for the bytes after the mark.
  explicit Decoder(std::string_view encoding);
  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;
  ~Decoder();

  // Appends the UTF-8 text of the next piece to `out`; `last` when no piece
  // follows, which ends a sequence left unfinished.
  void decode(std::string_view bytes, bool last, std::string& out);
  // Whether a malformed sequence has become U+FFFD so far.
  bool malformed() const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

// Decodes whole bytes. A byte order mark overrides `encoding` and is dropped.
Decoded decode(std::string bytes, std::string_view encoding);

// The number of U+FFFD characters in UTF-8 text.
std::uint64_t count_replacements(std::string_view text);

}  // namespace corvane::data
