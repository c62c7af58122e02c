// The output files of a render job: their names and the document
// information each one carries.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.hpp"
#include "core/pdf/object.hpp"

namespace corvane::job {

// The path of output file `i` (from 0) of `n`: the configured path itself
// when there is one file, else its name with "_" and the number from 1 in at
// least three digits before the extension: "cards.pdf" gives "cards_001.pdf".
// A path without a usable name gives "out_001.pdf" inside it.
Path output_path(const Path& configured, std::uint64_t i, std::uint64_t n);

// "D:YYYYMMDDHHMMSSZ" for a time in whole seconds since 1970 (UTC); earlier
// times count backwards in the proleptic Gregorian calendar.
std::string pdf_date(std::int64_t seconds);

// Adds the Info dictionary (producer and, unless deterministic, the creation
// time) and refers the trailer to it. Deterministic output also gets a fixed
// document id, so that nothing in the file depends on the time of the run.
void write_info(pdf::Document& document, bool deterministic);

}  // namespace corvane::job
