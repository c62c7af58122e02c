// The one error type of the core, and Result<T>, a value or an Error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvane {

using Path = std::string;  // file-system path, bytes kept as given

struct Error {
  struct Io { Path path; std::string source; };
  struct BarcodeEncode { std::string kind; std::string message; };
  struct BlockBarcode { std::string block; std::uint64_t record; std::string kind; std::string message; };
  struct Json { Path path; std::string source; };
  struct SchemaVersion { Path path; std::uint32_t found; std::uint32_t supported; };
  struct TemplateRead { Path path; std::string source; };
  struct TemplateEncrypted { Path path; };
  struct TemplatePage { Path path; std::uint64_t pages; std::uint64_t index; };
  struct CsvRead { Path path; std::string source; };
  struct CsvNoHeader { Path path; };
  struct NoCsv {};
  struct FontParse { Path path; std::string source; };
  struct FontNotFound { std::string family; std::uint64_t searched; };
  struct DoesNotFit { std::string axis; double required; double available; };
  struct PinnedGrid { std::uint64_t cols; std::uint64_t rows; std::string reason; };
  struct MissingColumns { std::string blocks; std::string columns; };
  struct TextOverflow { std::string block; std::uint64_t record; };
  // `not_a_file`: what the name leads to when that is not a file ("is a
  // folder, not a picture file"); empty when nothing is there. `unmatched`:
  // the value that no rule matched when there is no fallback to name instead.
  struct NoImage {
    std::string block;
    std::string name;
    Path folder;
    std::uint64_t record;
    std::string not_a_file{};
    std::optional<std::string> unmatched{};
  };
  struct ImageLoad { Path path; std::string message; };
  struct Message { std::string message; };
  struct Strict { std::uint64_t count; };
  struct Cancelled {};

  using Kind = std::variant<Io, BarcodeEncode, BlockBarcode, Json, SchemaVersion, TemplateRead,
                            TemplateEncrypted, TemplatePage, CsvRead, CsvNoHeader, NoCsv, FontParse,
                            FontNotFound, DoesNotFit, PinnedGrid, MissingColumns, TextOverflow, NoImage,
                            ImageLoad, Message, Strict, Cancelled>;
  Kind kind;

  // The message shown to the user.
  std::string text() const;

  template <class T>
  bool is() const { return std::holds_alternative<T>(kind); }

  // An i/o error from a system error number: the system's description, then
  // " (os error N)".
  static Error io(Path path, int errno_value);
  static Error message(std::string text) { return Error{Message{std::move(text)}}; }
  static Error image_load(Path path, std::string message) {
    return Error{ImageLoad{std::move(path), std::move(message)}};
  }
};

// The system's description of an error number followed by " (os error N)".
std::string os_error_text(int errno_value);

// A value of T, or the Error that prevented it.
template <class T>
class [[nodiscard]] Result {
public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

private:
  std::variant<T, Error> state_;
};

// Success, or the Error that stopped the operation.
template <>
class [[nodiscard]] Result<void> {
public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const& { return *error_; }
  Error&& error() && { return std::move(*error_); }

private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace corvane
