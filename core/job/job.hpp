// The render job: a project and its data file turned into PDF files of imposed
// sheets, with progress reports, cancelling and a report of what was made.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/data.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/fit.hpp"
#include "core/font/font.hpp"
#include "core/image.hpp"
#include "core/layout.hpp"
#include "core/model/model.hpp"
#include "core/pdf/file.hpp"
#include "core/pdf/font.hpp"
#include "core/pdf/object.hpp"
#include "core/pdf/page.hpp"
#include "core/report.hpp"
#include "core/template.hpp"
#include "core/text.hpp"

namespace corvane {

// Called on the job's thread with a stage ("reading" the data file, in bytes
// of its text, then "measuring", "images", "drawing", "assembling",
// "writing"), the items done and their total; answering false
// asks the job to stop. The caller may read what it records from other
// threads, so it must guard its own state.
using ProgressFn = std::function<bool(std::string_view stage, std::uint64_t done, std::uint64_t total)>;

// The project file a job's project was read from, which no output may
// replace: its path, which names it in messages, and which file was read.
struct ProjectFile {
  Path path;
  files::FileId file{};
};

struct RenderOptions {
  std::optional<SheetRange> sheets;  // a window of the plan's sheets, both ends clamped; absent: all
  ProgressFn progress;               // empty: no reports, and no cancelling
  bool strict = false;               // kept warnings fail the job once its files are written
  bool allow_missing_columns = false;
  unsigned threads = 0;  // threads that measure, draw and compress; 0: one per processor the process may use
  std::optional<ProjectFile> project_file;
};

struct RenderReport {
  std::vector<std::uint64_t> instances_per_sheet;  // every sheet of the plan; 0 outside the window
  std::vector<std::string> outputs;                // paths written, as display text
  std::vector<std::string> warnings;
  std::uint64_t data_rows = 0;
  std::uint64_t records = 0;
  std::uint64_t rows_unused = 0;  // data rows no record uses
  std::uint64_t sheets = 0;       // of the whole plan, also when a window was rendered
  std::uint64_t pages = 0;        // sheets, doubled for two-sided output
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;
  std::uint64_t per_sheet = 0;
  std::uint64_t suppressed = 0;
};

// A block as every pass of a job reads it, made once per job.
struct PreparedBlock {
  Template template_;  // `template` is a keyword
  Shaper shaper;
  const Block* block = nullptr;  // the project outlives the job
  FieldColumns columns;          // the template's placeholders in the job's data
};

// The template page of every record.
struct TemplatePages {
  std::vector<std::uint64_t> per_record;  // empty for a fixed page source
  std::uint64_t fixed = 0;
  std::uint64_t pages = 0;
  bool two_sided = false;

  // The page of a record's front: its entry, else `fixed` (also for a cell
  // without a record).
  std::uint64_t front(std::optional<std::uint64_t> record) const;
  // The page after the front, never past the last page.
  std::uint64_t back(std::uint64_t front) const;
};

// For every face the pages show, the glyphs used and the character each
// stands for.
using GlyphChars = std::map<std::uint16_t, char32_t>;
using UsedGlyphs = std::map<FontKey, GlyphChars>;

// What the drawing pass makes of one output file's sheets: each page's content
// stream, compressed as soon as the page was complete, front then back for
// each sheet; and the instances on each sheet.
struct DrawnSheets {
  std::vector<pdf::Stream> pages;
  std::vector<std::uint64_t> instances;
};

// A face the pages show, ready to be added to every output file.
struct JobFont {
  FontKey key;
  pdf::PreparedFont prepared;
};

// The faces of one output file: the embedded fonts and, for every face, its
// position among them.
struct FileFonts {
  std::vector<EmbeddedFont> fonts;
  std::map<FontKey, std::size_t> index;
};

// Orders paths component by component: repeated separators and "."
// components (but a leading one) make no difference, so "pics//a.png" and
// "pics/./a.png" are one file, while two spellings through a link stay two.
struct PathComponentsLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// A picture file that the picture pass found for an output file, in the order
// first needed, with its resource name "Im0", "Im1", ….
struct ListedPicture {
  Path path;
  std::string name;
};

// A picture as embedded in one output file: its resource name, pixel size
// and the file it was read from.
struct EmbeddedPicture {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  files::FileId file{};
};

using PictureMap = std::map<Path, EmbeddedPicture, PathComponentsLess>;

// Everything the picture pass reads besides the compiled patterns and the
// warnings it adds to.
struct PictureInput {
  const Project& project;
  const Plan& plan;
  std::span<const PreparedBlock> blocks;
  const Dataset& dataset;
  const TemplatePages* template_pages = nullptr;  // null without a template
  SheetRange sheets;                              // this file's sheets
  const ProgressFn& progress;
};

// Everything the drawing pass reads besides the compiled patterns and the
// warnings it adds to.
struct DrawInput {
  const Project& project;
  const Plan& plan;
  std::span<const PreparedBlock> blocks;
  const Dataset& dataset;
  Size instance;
  const FileFonts& fonts;
  const TemplatePages* template_pages = nullptr;  // null without a template
  SheetRange sheets;                              // this file's sheets
  const ProgressFn& progress;
  const PictureMap* pictures = nullptr;  // null: the file embeds no picture
  // The blocks of each thread but the first, which draws with `blocks`; none:
  // the job's thread draws alone.
  std::span<const std::vector<PreparedBlock>> other_threads = {};
  // Takes each page, in order, as soon as it and every page before it are
  // done; empty: the pages are kept in what the pass gives.
  std::function<Status(pdf::Stream)> page_out = {};
};

namespace job {

class Workers;

// Renders the project into its output files. Files written before a failure
// stay; nothing is rolled back.
Result<RenderReport> render(const Project& project, const RenderOptions& options);

// ---- Preparing ----

// Adds to a block's shaper the faces its style tags name; a face that cannot
// be found is left out, and fitting falls back as it does for any face.
void register_span_fonts(Shaper& shaper, const Block& block, const Template& parsed, FontDb& fonts);

// The template page of every record, checked against the data and the page
// count.
Result<TemplatePages> template_page_per_record(const TemplateRef& template_ref, std::uint64_t pages,
                                               const Dataset& data, bool two_sided);

// A page column's value, trimmed, read as the page it names counted from 1:
// an optional '+', then decimal digits only, within 64 bits; 0 is a number
// here, and outside every template.
std::optional<std::uint64_t> column_page_number(std::string_view text);

// Why a page column's trimmed `value` cannot name the page of record
// `record` (counted from 1): it is no number. The editor's checks say it in
// the same words.
std::string page_not_a_number(std::uint64_t record, std::string_view value);

// Why a page column's `page` (as written, counted from 1) cannot be the page
// of record `record` (counted from 1) on a `pages`-page template: 0 or past
// the last page. The editor's checks say it in the same words.
std::string page_outside_template(std::uint64_t record, std::uint64_t page, std::uint64_t pages);

// Every page the records use, with the backs of two-sided output, ascending.
std::vector<std::uint64_t> template_pages_needed(const TemplatePages& pages);

// Warns when the bleed reaches into the neighbouring cells, or beyond the
// artwork a template page has outside its trim box.
void check_bleed(const Project& project, std::uint64_t columns, std::uint64_t rows,
                 std::optional<double> template_bleed_margin, Warnings& warnings);

// Warns when the trim box reaches outside the bleed box, or the bleed or crop
// box outside the media box: the artwork there is missing.
void check_page_boxes(const EmbeddedTemplate& page, Warnings& warnings);

// ---- Batches ----

// [start, end) cut into ranges of n sheets, the last one shorter.
std::vector<SheetRange> chunk_ranges(std::uint64_t start, std::uint64_t end, std::uint64_t n);

// The ranges that overlap the window, unchanged and in their order.
std::vector<SheetRange> ranges_in_window(std::span<const SheetRange> ranges, std::uint64_t start, std::uint64_t end);

// The sheets of each output file: the options' window alone, else the
// output's batches, else its older split count, else the plan's batches of
// records; never none.
std::vector<SheetRange> batches(const Project& project, const Plan& plan, const RenderOptions& options,
                                SheetRange window);

// ---- Passes ----

// Fits every block but pictures for every placement on the sheets [first,
// end) and collects the glyphs each face shows, on threads of `workers`;
// fails only when cancelled. Each further thread shapes with its own copy of
// the blocks (see blocks_per_thread); the glyphs are the same for any number
// of threads.
Result<UsedGlyphs> measure(const Placements& placements, std::span<const PreparedBlock> blocks,
                           const Dataset& dataset, SheetRange sheets, const ProgressFn& progress, Workers& workers,
                           std::span<const std::vector<PreparedBlock>> other_threads = {});

// The picture files the sheets [first, end) show, in the order first needed,
// named "Im0", "Im1", …. A missing picture warns once per block and name, or
// fails with Error::NoImage when its block asks for that.
Result<std::vector<ListedPicture>> embed_images(const PictureInput& input, image::PatternCache& patterns,
                                                Warnings& warnings);

// A picture a block shows on a cell: the folder and the name it chose, and
// the file found for them, none where no file is.
struct ShownPicture {
  const Path& folder;
  const std::string& name;
  const std::optional<Path>& file;
};

// Calls `visit` with the picture that each picture block shows on each cell
// of `input.sheets`, in plan order, its file found as the picture pass finds
// it but neither opened nor kept, or found nowhere: a name a block chose on
// its last cell is neither looked up nor visited again. Calls `waiting`
// every 64 placements, so that a caller can keep reporting; stops at the
// first failure of either.
Status visit_pictures(const PictureInput& input, image::PatternCache& patterns,
                      const std::function<Status(const ShownPicture&)>& visit,
                      const std::function<Status()>& waiting);

// A picture file one output file shows, found before any picture is loaded:
// the placement that first needed it, and its shape (whether it has an alpha
// plane, the memory its pixels take) or why its file cannot be read.
// `asked` is the block, name, folder and record of that placement, which
// name a file found gone or replaced as it is opened. `looked_at` is the file
// whose head was read, when it could be opened.
struct FoundPicture {
  ListedPicture listed;
  std::uint64_t first_needed = 0;
  Result<image::PictureShape> shape;
  Error::NoImage asked{};
  std::optional<files::FileId> looked_at{};
};

// Every picture one output file shows, found before the first is loaded, so
// that the numbers of the file's objects are known before any picture goes to
// the file.
struct FoundPictures {
  bool walked = false;  // false when no block shows pictures: no walk, and no reports
  std::vector<FoundPicture> pictures;
  std::optional<Error> missing;  // a missing picture that must be there: the walk ended there
  std::uint64_t missing_at = 0;  // its placement
};

// How long the job lets its caller wait, while work between two reports goes
// on, before it makes its last report again: every refusal is heard within
// a quarter of a second, with room for a thread's wake-up.
inline constexpr std::chrono::milliseconds report_again_after{200};

// The reports of a walk over the plan's placements in one stage: one at every
// 64th placement as the walk reaches it, the placements of other files
// counted too, and the last one made again on demand.
class WalkReports {
public:
  WalkReports(const ProgressFn& progress, std::string_view stage, std::uint64_t placements);

  // The walk's reports due below placement `end`.
  Status before(std::uint64_t end);
  // The walk's reports due up to and including placement `index`.
  Status through(std::uint64_t index) { return before(index + 1); }
  // Those, then one at `index` itself unless it was just made.
  Status reached(std::uint64_t index);
  // The last report again, or the walk's first when none was made.
  Status again();
  // The same once report_again_after has passed since the walk last
  // reported, or at once when it has not reported yet: called while work
  // between two reports goes on, however long it takes.
  Status keep_up();
  // The walk's reports left.
  Status to_end() { return before(total_); }

private:
  Status made(std::uint64_t done);

  const ProgressFn& progress_;
  std::string_view stage_;
  std::uint64_t total_;
  std::uint64_t next_ = 0;  // the lowest placement whose walk report is not made yet
  std::optional<std::uint64_t> last_;
  std::chrono::steady_clock::time_point last_at_;
};

// The "images" reports of one output file's picture pass. Loading makes the
// walk's report at every 64th placement as it reaches it, and one more at
// the first placement of each picture, so that the reports keep coming while
// pictures that take long to load follow one another. Besides, the last
// report is made again every 64 placements and every 64 pictures while the
// pictures are listed and looked at, before any is loaded, and whenever the
// caller has heard nothing for report_again_after while the job waits for a
// picture long in the making or writes a large one: without these a caller
// would hear nothing, and could not cancel, until every file had been looked
// at or a large picture was done.
class PictureReports : public WalkReports {
public:
  PictureReports(const ProgressFn& progress, std::uint64_t placements) : WalkReports(progress, "images", placements) {}
};

// Lists the pictures as embed_images does, then reads the shape of each from
// the head of its file, on the threads of `workers`, with the reports of
// `reports` that keep a caller waiting no longer than 64 placements or
// pictures, or report_again_after; fails only when one of them is refused.
Result<FoundPictures> find_file_pictures(const PictureInput& input, image::PatternCache& patterns,
                                         Warnings& warnings, Workers& workers, PictureReports& reports);

// The objects the pictures add: one each, and a soft mask before the image
// of each that has an alpha plane.
std::uint32_t picture_objects(const FoundPictures& found);

// The pictures' image objects for the resources, numbered from `first`.
std::vector<pdf::Resource> picture_resources(const FoundPictures& found, std::uint32_t first);

// The file the picture pass writes into, or why it cannot be written: a
// failure of the file keeps the pass from writing but not from loading,
// since a picture that cannot be read is the error to report.
struct PictureOut {
  pdf::StreamedFile* file = nullptr;
  std::optional<Error> failed;
};

// The memory the pictures being loaded may take together, counted for each
// from the shape of its file: one picture of RGBA pixels at the pixel limit,
// or hundreds of photos. A picture that needs more is loaded alone.
inline constexpr std::uint64_t picture_memory_budget = image::max_pixels * 4;

// What the pictures being loaded may hold together, and, when set, who hears
// how many are held and what they count for each time that changes.
struct PictureBudget {
  std::uint64_t most = picture_memory_budget;
  std::function<void(std::size_t pictures, std::uint64_t held)> watch;
};

// Loads the found pictures on the threads of `workers`, one at a time or a few
// ahead, and writes the objects of each, numbered from `first`, as soon as
// every picture before it is written, so that no more than a few are ever
// held, and those together within a memory budget whatever the threads;
// the "images" reports come as the loading reaches the placement that
// first needed each picture. The outcome is the one that listing first and
// loading after gives: a refusal or a missing picture that must be there wins
// over a picture that cannot be read, of those the first listed fails it, and
// any of them over a failure of the file.
Result<PictureMap> write_file_pictures(const FoundPictures& found, std::uint32_t first, PictureOut& out,
                                       PictureReports& reports, Workers& workers, const PictureBudget& memory = {});

// The pages of one output file and the instances on each of its sheets, drawn
// on threads of `workers`.
Result<DrawnSheets> draw_sheets(const DrawInput& input, Workers& workers, image::PatternCache& patterns,
                                Warnings& warnings);

// Moves the origin to the block's top-left corner on the page, turns it with
// the block, then moves it to the point (ox, oy) of the instance.
void append_block_transform(std::string& out, const Block& block, double ox, double oy, double cell_x,
                            double instance_top);

// ---- Fonts ----

// The used faces in key order, taken from the job's font cache and subset and
// compressed once for all output files. Fails with Error::Cancelled once
// `stop` is asked for.
Result<std::vector<JobFont>> prepare_fonts(const UsedGlyphs& used, FontDb& fonts, std::stop_token stop = {});

// The prepared faces added to one output file as "F0", "F1", … in order.
FileFonts embed_fonts(pdf::Document& document, std::span<const JobFont> fonts);

}  // namespace job

}  // namespace corvane
