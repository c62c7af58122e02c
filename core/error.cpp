/*
 * Builds the message shown for each kind of Error: one text_of overload per alternative of
 * Error::Kind, picked by std::visit in Error::text, whose result then goes through
 * fmt::escape_controls. os_error_text joins the system's description of an error number with the
 * number itself, and Error::io wraps that text with a path into an Io error.
 */
#include "core/error.hpp"

#include <cstring>

#include "core/format.hpp"

namespace corvane {

namespace {

std::string text_of(const Error::Io& e) { return fmt::format("i/o error on {}: {}", {e.path, e.source}); }
std::string text_of(const Error::BarcodeEncode& e) { return fmt::format("{} barcode: {}", {e.kind, e.message}); }
std::string text_of(const Error::BlockBarcode& e) {
  return fmt::format("block {}, record {}: {} barcode: {}", {e.block, e.record, e.kind, e.message});
}
std::string text_of(const Error::Json& e) { return fmt::format("{} is not valid JSON: {}", {e.path, e.source}); }
std::string text_of(const Error::SchemaVersion& e) {
  return fmt::format(
      "project {} uses schema_version {}, but this build of corvane understands up to {}; upgrade corvane to open it",
      {e.path, e.found, e.supported});
}
std::string text_of(const Error::TemplateRead& e) {
  return fmt::format("could not read PDF template {}: {}", {e.path, e.source});
}
std::string text_of(const Error::TemplateEncrypted& e) {
  return fmt::format("template {} is encrypted with a user password and cannot be opened", {e.path});
}
std::string text_of(const Error::TemplatePage& e) {
  return fmt::format("template {} has {} page(s); page index {} was requested", {e.path, e.pages, e.index});
}
std::string text_of(const Error::CsvRead& e) { return fmt::format("could not read CSV {}: {}", {e.path, e.source}); }
std::string text_of(const Error::CsvNoHeader& e) {
  return fmt::format("CSV {} has no header row, so no columns could be named", {e.path});
}
// NoCsv carries nothing, so its message is fixed and names the two ways to give a CSV.
std::string text_of(const Error::NoCsv&) {
  return "no CSV file configured; set data.csv_path in the project or pass --csv";
}
std::string text_of(const Error::FontParse& e) {
  return fmt::format("font file {} could not be parsed: {}", {e.path, e.source});
}
std::string text_of(const Error::FontNotFound& e) {
  return fmt::format("no font matching {:?} was found; searched {} system font path(s)", {e.family, e.searched});
}
std::string text_of(const Error::DoesNotFit& e) {
  return fmt::format(
      "the instance does not fit the sheet: {:.1} pt of {} space is required but only {:.1} pt is available between "
      "the margins",
      {e.required, e.axis, e.available});
}
std::string text_of(const Error::PinnedGrid& e) {
  return fmt::format("pinned grid of {}x{} does not fit: {}", {e.cols, e.rows, e.reason});
}
std::string text_of(const Error::MissingColumns& e) {
  return fmt::format("block {} references unknown column(s): {}", {e.blocks, e.columns});
}
std::string text_of(const Error::TextOverflow& e) {
  return fmt::format("block {} on record {}: text does not fit and overflow policy is `error`", {e.block, e.record});
}
std::string text_of(const Error::NoImage& e) {
  // Three messages, in this order: an unmatched value wins over not_a_file, and the plain "no
  // image named" text is left for when neither is set. A not_a_file of "is a folder, not a picture
  // file" reads as the name, "in", the folder, then that text.
  if (e.unmatched) {
    return fmt::format("block {} on record {}: no rule matched {:?}, and no fallback",
                       {e.block, e.record, *e.unmatched});
  }
  if (!e.not_a_file.empty()) {
    return fmt::format("block {} on record {}: {} in {} {}",
                       {e.block, e.record, e.name, fmt::path_shown(e.folder), e.not_a_file});
  }
  return fmt::format("block {} on record {}: no image named {} in {}",
                     {e.block, e.record, e.name, fmt::path_shown(e.folder)});
}
std::string text_of(const Error::ImageLoad& e) {
  return fmt::format("{}: {}", {fmt::path_shown(e.path), e.message});
}
// Message text is passed through unchanged here; it is still escaped in Error::text like every
// other.
std::string text_of(const Error::Message& e) { return e.message; }
std::string text_of(const Error::Strict& e) {
  return fmt::format("{} warning(s) were raised and --strict is in effect", {e.count});
}
std::string text_of(const Error::Cancelled&) { return "cancelled"; }

}  // namespace

// std::visit calls the text_of overload for whichever alternative kind holds, so each alternative
// added to Error::Kind needs an overload above or this will not compile.
std::string Error::text() const {
  // Names, paths and values come from the project and its files: escaped, they
  // can neither break the message into lines nor take over a terminal.
  return fmt::escape_controls(std::visit([](const auto& e) { return text_of(e); }, kind));
}

std::string os_error_text(int errno_value) {
  // For error number 2 this gives the system's description, then " (os error 2)".
  return fmt::format("{} (os error {})", {std::strerror(errno_value), errno_value});
}

// The number becomes text at once: the Io error keeps only the path as given and os_error_text's
// string.
Error Error::io(Path path, int errno_value) { return Error{Io{std::move(path), os_error_text(errno_value)}}; }

}  // namespace corvane
