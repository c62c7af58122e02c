// What the Images tab works out besides its controls: the rule list's edits,
// the pattern check under a "matches" rule, the picture the shown record gets
// and the texts that report it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data.hpp"
#include "core/image.hpp"
#include "core/model/model.hpp"

namespace corvane::app {

// The picture settings a block gets when "image" is ticked.
ImageRef fresh_picture();

// ---- Rules ----

// How many operand fields a comparison's row shows.
enum class Operands { None, One, Two };
Operands operands_of(const Comparison& test);

// The high bound of "is between"; empty for every other kind.
std::string_view second_operand(const Comparison& test);

// The test after `label` was picked from a rule's kind list; none when it is
// the kind the test already has, which leaves the rule untouched.
std::optional<Comparison> with_kind(const Comparison& test, std::string_view label);

// The rule "Add rule" appends: "is" an empty value, no picture.
ImageRule fresh_rule();

// What the "↑" and "×" buttons of one frame asked for; carried out after every
// rule row is drawn so that no row sees the list change under it.
struct RuleRequests {
  std::optional<std::size_t> move_up;  // swap this rule with the one before it
  std::optional<std::size_t> remove;
};
// The move, then the removal of the rule whose "×" was pressed, wherever the
// move put it. Indices out of range are ignored. True when the list changed.
bool apply_rule_requests(std::vector<ImageRule>& rules, const RuleRequests& requests);

// The one text field of the tab that tells `before` from `after`, named as the
// tab notes it ("rules/2/value", "rules/2/from", "rules/2/to",
// "rules/2/picture", "otherwise"); none when nothing changed, when two fields
// did or when anything else did. Typing into that field goes on in one undo
// step; any other change is a step of its own.
std::optional<std::string> typed_picture_field(const ImageRef& before, const ImageRef& after);

// ---- Caches ----

// Compiled "matches" patterns by (pattern, match case), for the check under a
// rule and for the record's picture. Compiling is deterministic, so a kept
// result is the one image::compile would give again.
class PatternChecks {
public:
  // image::compile(pattern, match_case), compiled once.
  const image::Compiled& check(std::string_view pattern, bool match_case);
  // The same cache, as the core's picture choice takes it.
  image::PatternCache* patterns() { return &cache_; }
  // Each keystroke in a pattern field is a new pattern: past `limit` distinct
  // ones the cache starts afresh rather than keep every prefix for the session.
  // Results handed out before stay valid until this is called.
  void begin_frame();

  static constexpr std::size_t limit = 64;

private:
  image::PatternCache cache_;
  std::set<std::string, std::less<>> seen_[2];  // by match case
  std::size_t count_ = 0;
};

// image::resolve remembered for one frame: the folder may change between
// frames, never within one.
class FileLookups {
public:
  // Forgets every lookup when `frame` is not the frame of the last call.
  void begin_frame(std::uint64_t frame);
  std::optional<Path> resolve(std::string_view folder, std::string_view name);
  // image::not_a_picture_file, remembered the same way.
  std::optional<std::string> not_a_picture_file(std::string_view folder, std::string_view name);

private:
  std::optional<std::uint64_t> frame_;
  std::map<std::pair<std::string, std::string>, std::optional<Path>> found_;
  std::map<std::pair<std::string, std::string>, std::optional<std::string>> not_files_;
};

// ---- The shown record's picture ----

struct RecordPicture {
  std::optional<std::size_t> rule;  // index of the rule that matched
  std::string value;                 // the record's value of the rule column; empty when it has none
  std::string name;                  // the picture name chosen
  std::optional<Path> file;          // the file found for that name in the folder
  bool used_fallback = false;
  // Without a file: what the name leads to when that is not a picture file.
  std::optional<std::string> not_a_file;
  bool operator==(const RecordPicture&) const = default;
};

// The picture of a picture block for the shown record; none without data, with
// the preview off or with the record out of range.
std::optional<RecordPicture> record_picture(const Block& block, const Dataset* dataset, bool data_preview,
                                            std::uint64_t record, PatternChecks& patterns, FileLookups& files);

// Every picture file the records of `dataset` name through the text of the
// picture blocks of `project` (those without a column), each once: a save of
// the project must not replace one. The pictures of rules and fallbacks
// are the project's own, known without the records. Each distinct name is
// looked up once.
std::vector<Path> shown_pictures(const Project& project, const Dataset& dataset);

// The "record" row and, for rules on a column, the line under it.
struct PictureReport {
  std::string record;
  bool warning = false;
  std::optional<std::string> column;  // "{column} is {value}"
  bool operator==(const PictureReport&) const = default;
};
PictureReport picture_report(const ImageRef& picture, const RecordPicture& found);

// The folder as the tab names it: relative to the project file's folder when
// it lies inside it, else whole; "no folder chosen" when empty.
std::string folder_text(const Path& folder, const std::optional<Path>& project_file);

// ---- The "from" list ----

inline constexpr std::string_view block_text_choice = "the block's text";
// The list entry of a data column.
std::string column_choice(std::string_view column);
// The combo box's shown text for the stored column.
std::string from_text(const ImageRef& picture);
// The placeholder a field button writes as the block's whole text.
std::string placeholder_of(std::string_view column);

}  // namespace corvane::app
