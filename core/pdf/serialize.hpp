// Writing a document as PDF bytes: header, objects in number order, a
// cross-reference table and the trailer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/pdf/object.hpp"

namespace corvane::pdf {

// Takes the next bytes of the file; an error stops the writing.
using Sink = std::function<Status(std::string_view bytes)>;

// Writes the whole document into the sink in pieces of about 64 KiB (a
// stream's content may go out as one larger piece). Fails with the sink's
// error, or when a stream stands inside another object, which PDF forbids.
Status serialize(const Document& document, const Sink& sink);

Result<std::string> to_bytes(const Document& document);

// The pieces `serialize` writes, for a file written a part at a time.

// Where an object starts in the file, for the cross-reference table.
struct XrefEntry {
  std::uint32_t number;
  std::uint16_t generation;
  std::uint64_t offset;
};

// "%PDF-" and the version, then a comment that marks the file as binary.
void append_header(std::string& out, std::string_view version);
// One indirect object; fails when a stream stands inside another object.
Status append_object(std::string& out, std::uint32_t number, const Indirect& indirect);
// The opening of a stream object whose content, `length` bytes, the caller
// writes next, followed by `stream_tail`: for content that is copied into
// the file rather than held.
Status append_stream_head(std::string& out, std::uint32_t number, std::uint16_t generation, const Dict& dict,
                          std::uint64_t length);
inline constexpr std::string_view stream_tail = "\nendstream\nendobj\n";
// The cross-reference table of the entries, ascending by number, placed at
// `xref_offset`, and the trailer; `highest` is the highest object number.
Status append_ending(std::string& out, std::span<const XrefEntry> entries, const Dict& trailer,
                     std::uint32_t highest, std::uint64_t xref_offset);

// A cheap guess of the serialised size, for progress totals: 96 bytes per
// object plus each stream's stored content.
std::uint64_t estimate_size(const Document& document);

}  // namespace corvane::pdf
