// The output files of a render job: their documents, names, the document
// information each one carries, and their writing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/files.hpp"
#include "core/job/job.hpp"
#include "core/pdf/object.hpp"

namespace corvane::job {

// The empty document of version 1.7 an output file without a template starts from.
pdf::Document new_document();

// The path of output file `i` (from 0) of `n`: the configured path itself
// when there is one file, else its name with "_" and the number from 1 in at
// least three digits before the extension: "cards.pdf" gives "cards_001.pdf".
// A path without a usable name gives "out_001.pdf" inside it.
Path output_path(const Path& configured, std::uint64_t i, std::uint64_t n);

// The path of every one of `n` output files, in order (output_path).
std::vector<Path> output_paths(const Path& configured, std::uint64_t n);

// "D:YYYYMMDDHHMMSSZ" for a time in whole seconds since 1970 (UTC); earlier
// times count backwards in the proleptic Gregorian calendar.
std::string pdf_date(std::int64_t seconds);

// Adds the Info dictionary (producer and, unless deterministic, the creation
// time) and refers the trailer to it. Deterministic output also gets a fixed
// document id, so that nothing in the file depends on the time of the run.
void write_info(pdf::Document& document, bool deterministic);
// The same with the Info dictionary under a given number.
void write_info(pdf::Document& document, bool deterministic, pdf::ObjectId id);

// A file the job reads, which no output may replace: what it is to the job
// ("data file", "template", …), its path, which names it in messages, and
// the file that was read, taken from the open file, by which it is known
// whatever its path leads to by the time an output is checked.
struct JobInput {
  std::string_view what;
  Path path;
  files::FileId file;
};

// The files a job reads before its first output is written: the data file,
// the template (when there is one), the project file (when given) and the
// font files of the blocks' faces, however each face was found: named by
// path, by family name, as the fallback font or for a style of the text.
std::vector<JobInput> job_inputs(const Project& project, const Dataset& dataset,
                                 const std::optional<files::FileId>& template_file,
                                 const std::optional<ProjectFile>& project_file, std::span<const PreparedBlock> blocks);

// An output path at which a file stands already, which writing it replaces.
struct ReplacedFile {
  Path output;
  files::FileId file;
};

// Refuses an output path that names no file: the empty path, and one that
// names a folder (ending in a separator, "." or "..", or leading to a
// folder). A write of one file would make the folder before it found no file
// name in it; the files of a batch, named after the path, would be named
// after the folder beside it, or made up inside it.
Status check_names_a_file(const Path& output);

// The files the outputs would replace. An output that cannot be replaced by
// a file (files::replaceable_target: a folder, pipe, device, socket, a loop
// of links, each named in words) is refused, so that a job fails before it
// writes anything.
Result<std::vector<ReplacedFile>> replaced_files(std::span<const Path> outputs);

// Refuses outputs of which two lead to one file, as inputs are compared:
// by links or as hard links, or to one new name in one folder, so that a
// later file cannot replace an earlier one, whose sheets would then be
// found nowhere.
Status check_distinct_outputs(std::span<const Path> outputs);

// Refuses an output that would replace one of the inputs: the same file,
// whatever the spelling of its path, through links or as a hard link, and
// wherever the input's own path leads by now.
Status check_not_inputs(std::span<const ReplacedFile> replaced, std::span<const JobInput> inputs);

// The same refusal for the file that stands where an output path leads at
// one moment of its writing, `replaced`, which may differ from the one it led
// to at the start.
Status check_target_not_input(const Path& output, const files::FileId& replaced, std::span<const JobInput> inputs);

// Writes one output file whole (see pdf::write_file) with the reports
// ("writing", 0, 1) before it is begun, ("writing", written, expected) every
// 256 KiB, whose answers are ignored since the bytes are going out, and
// ("writing", written, at least 1) once it is complete. A refusal of the first
// or the last is Error::Cancelled; after the last the file stays.
Result<std::uint64_t> write_output(const pdf::Document& document, const Path& path, const ProgressFn& progress);

}  // namespace corvane::job
