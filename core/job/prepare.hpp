// The job's preparation before its passes: fonts, blocks and their checks.
#pragma once

#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "core/job/job.hpp"
#include "core/pdf/page.hpp"
#include "core/template.hpp"

namespace corvane::job {

// The imposition's tolerance, which the frame's checks share.
inline constexpr double tolerance = 0.01;

// Where every output file of a job starts: a document with an empty page
// tree, the forms of the template pages the job uses and nothing else the
// output does not need.
struct FileBase {
  pdf::Document document;
  pdf::ObjectId page_tree;
  std::vector<pdf::Resource> forms;  // "Tpl{}" by template page, ascending
};

// The template as a job uses it.
struct JobTemplate {
  TemplatePages pages;
  EmbeddedTemplate first;  // the page the instance is measured from
  FileBase base;
  files::FileId file;  // the file read
};

// The first of "Helvetica", "Arial", "DejaVu Sans" and "Liberation Sans"
// that loads; nothing when none does.
std::optional<SharedFont> fallback_font(FontDb& fonts);

// The largest length, in points, a block may give any of its numbers (place,
// size, font size, leading, letter spacing, and colour components alike):
// some 350 metres, far past any sheet, yet far enough below the largest
// integer a PDF reader must hold (2,147,483,647) that the sums the drawing
// makes of them stay below it too.
inline constexpr double max_block_length = 1'000'000;

// Every block of the project with its parsed text, its fonts and its
// placeholders' columns, in project order. A block with a number beyond
// `max_block_length` is left out with a warning: no page could show it, and
// a PDF reader could not read it back. Fails when a block's own font cannot
// be loaded, and with Error::Cancelled once `stop` is asked for.
Result<std::vector<PreparedBlock>> prepare_blocks(const Project& project, const Dataset& dataset,
                                                  const std::optional<SharedFont>& fallback, FontDb& fonts,
                                                  Warnings& warnings, std::stop_token stop = {});

// Lets the blocks of the same faces keep their shapers' answers in one set
// of tables: many blocks in one font would otherwise each keep the same
// answers. The blocks stay on one thread together.
void share_shaper_tables(std::span<PreparedBlock> blocks);

// Reads the template once, chooses every record's page and embeds every page
// the job uses into the base of its output files. Pushes each of those pages'
// warnings once, and a warning for every page whose size differs from the
// first page's.
Result<JobTemplate> prepare_template(const TemplateRef& template_ref, const Dataset& dataset, bool two_sided,
                                     Warnings& warnings);

// The base of every output file of a job without a template.
FileBase blank_base();

// Warns about every placeholder naming a column the data lacks and, unless
// that is allowed, fails naming them all.
Status check_placeholders(std::span<const PreparedBlock> blocks, const Dataset& dataset, bool allow_missing,
                          Warnings& warnings);

}  // namespace corvane::job
