// Writing a document as PDF bytes: header, objects in number order, a
// cross-reference table and the trailer.
#pragma once

#include <cstdint>
#include <functional>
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

// A cheap guess of the serialised size, for progress totals: 96 bytes per
// object plus each stream's stored content.
std::uint64_t estimate_size(const Document& document);

}  // namespace corvane::pdf
