/*
 * Works out, for the Images tab, the rule list's edits, whether a change was typing in one field,
 * the shown record's picture and the texts reporting it. record_picture renders the block's text
 * for the shown row, compiles any match patterns through PatternChecks, lets the core choose a
 * name and resolves it through FileLookups. picture_report then turns that result into text. Both
 * caches expect begin_frame at the start of a frame: it bounds PatternChecks and empties
 * FileLookups.
 */
#include "gui/app/images_model.hpp"

#include <filesystem>
#include <set>

#include "core/format.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "gui/app/shown_record.hpp"

namespace corvane::app {

ImageRef fresh_picture() {
  return ImageRef{.folder = {},
                  .fit = ImageFit::Fit,
                  .align_h = HAlign::Center,
                  .align_v = VAlign::Middle,
                  .missing = MissingImage::Blank,
                  .column = {},
                  .rules = {},
                  .fallback = {},
                  .match_case = false};
}

// Between has a low and a high bound, the two emptiness tests have no operand, and every other
// kind has one.
Operands operands_of(const Comparison& test) {
  if (std::holds_alternative<Comparison::Between>(test.kind)) return Operands::Two;
  if (std::holds_alternative<Comparison::IsEmpty>(test.kind) ||
      std::holds_alternative<Comparison::IsNotEmpty>(test.kind)) {
    return Operands::None;
  }
  return Operands::One;
}


std::string_view second_operand(const Comparison& test) {
  const auto* between = std::get_if<Comparison::Between>(&test.kind);
  return between ? std::string_view(between->high) : std::string_view();
}

std::optional<Comparison> with_kind(const Comparison& test, std::string_view label) {
  if (label == test.label()) return std::nullopt;
  return test.with_label(label);
}

ImageRule fresh_rule() { return ImageRule{Comparison{Comparison::Equals{}}, {}}; }

namespace {

// The fields of rule `number` (counted from 1) typed between `was` and `now`,
// appended to `fields`; `now` takes back what they changed.
void typed_rule_fields(const ImageRule& was, ImageRule& now, std::size_t number, std::vector<std::string>& fields) {
  const std::string prefix = "rules/" + std::to_string(number) + "/";
  if (now.image != was.image) {
    fields.push_back(prefix + "picture");
    now.image = was.image;
  }
  // Another kind is a pick from the kind list, not typing.
  if (now.test == was.test || now.test.kind.index() != was.test.kind.index()) return;
  const bool two = operands_of(was.test) == Operands::Two;
  // The first operand is the "from" field of a between test and the "value" field of any other
  // kind.
  if (now.test.first_operand() != was.test.first_operand()) fields.push_back(prefix + (two ? "from" : "value"));
  if (second_operand(now.test) != second_operand(was.test)) fields.push_back(prefix + "to");
  now.test = was.test;
}

}  // namespace

std::optional<std::string> typed_picture_field(const ImageRef& before, const ImageRef& after) {
  if (after.rules.size() != before.rules.size()) return std::nullopt;
  std::vector<std::string> fields;
  // Each field found typed is put back to its old value in rest; exactly one found, with rest then
  // equal to before, means nothing else changed. Editing only rule 2's value gives fields
  // {"rules/2/value"} and rest == before.
  ImageRef rest = after;
  if (rest.fallback != before.fallback) {
    fields.push_back("otherwise");
    rest.fallback = before.fallback;
  }
  for (std::size_t i = 0; i < rest.rules.size(); ++i) typed_rule_fields(before.rules[i], rest.rules[i], i + 1, fields);
  if (fields.size() != 1 || !(rest == before)) return std::nullopt;
  return fields.front();
}

bool apply_rule_requests(std::vector<ImageRule>& rules, const RuleRequests& requests) {
  bool changed = false;
  std::optional<std::size_t> remove = requests.remove;
  // With rules A, B, C, move_up 2 and remove 2 swap them to A, C, B; the pressed × was on C, now
  // at 1, so remove becomes 1 and A, B remain.
  if (const auto k = requests.move_up; k && *k > 0 && *k < rules.size()) {
    std::swap(rules[*k - 1], rules[*k]);
    changed = true;
    if (remove == *k) {
      remove = *k - 1;
    } else if (remove == *k - 1) {
      remove = *k;
    }
  }
  if (remove && *remove < rules.size()) {
    rules.erase(rules.begin() + std::ptrdiff_t(*remove));
    changed = true;
  }
  return changed;
}

const image::Compiled& PatternChecks::check(std::string_view pattern, bool match_case) {
  // Patterns are counted apart by match case, as the cache keeps a result for each pair.
  auto& seen = seen_[match_case ? 1 : 0];
  // Only a pattern not seen before adds to count_; repeats in later frames cost a set lookup.
  if (seen.find(pattern) == seen.end()) {
    seen.emplace(pattern);
    ++count_;
  }
  return cache_.get(pattern, match_case);
}

void PatternChecks::begin_frame() {
  // The reset waits for a frame's start so that references handed out during a frame stay valid:
  // with 65 distinct patterns seen, the next begin_frame empties the cache and sets count_ to 0.
  if (count_ <= limit) return;
  cache_ = {};
  for (auto& seen : seen_) seen.clear();
  count_ = 0;
}

void FileLookups::begin_frame(std::uint64_t frame) {
  if (frame_ == frame) return;
  frame_ = frame;
  found_.clear();
  not_files_.clear();
}

std::optional<Path> FileLookups::resolve(std::string_view folder, std::string_view name) {
  const auto key = std::pair(std::string(folder), std::string(name));
  const auto known = found_.find(key);
  if (known != found_.end()) return known->second;
  // Failed lookups are kept too, so a missing name is looked up at most once a frame.
  return found_.emplace(key, image::resolve(folder, name)).first->second;
}

std::optional<std::string> FileLookups::not_a_picture_file(std::string_view folder, std::string_view name) {
  const auto key = std::pair(std::string(folder), std::string(name));
  const auto known = not_files_.find(key);
  if (known != not_files_.end()) return known->second;
  return not_files_.emplace(key, image::not_a_picture_file(folder, name)).first->second;
}

std::optional<RecordPicture> record_picture(const Block& block, const Dataset* dataset, bool data_preview,
                                            std::uint64_t record, PatternChecks& patterns, FileLookups& files) {
  if (!block.image) return std::nullopt;
  const auto row = shown_row(dataset, data_preview, record);
  if (!row) return std::nullopt;
  const ImageRef& picture = *block.image;
  const auto lines = text::parse(block.text).render(RecordSource{dataset, *row}, false);
  const auto value = dataset->get(dataset->rows[*row], picture.column);
  for (const ImageRule& rule : picture.rules) {
    // Only matches rules have patterns; checking them first puts them in the cache that name_for
    // is given.
    if (const auto* test = std::get_if<Comparison::Matches>(&rule.test.kind)) {
      patterns.check(test->pattern, picture.match_case);
    }
  }
  const ImageChoice choice = image::name_for(picture, value, image::flatten(lines), patterns.patterns());
  RecordPicture found{.rule = choice.rule,
                      .value = std::string(value.value_or("")),
                      .name = choice.name,
                      .file = std::nullopt,
                      .used_fallback = choice.used_fallback,
                      .not_a_file = std::nullopt};
  // An empty name needs no lookup: file and not_a_file stay none, which picture_report words as no
  // rule matching or a record naming nothing.
  if (choice.name.empty()) return found;
  found.file = files.resolve(picture.folder, choice.name);
  if (!found.file) found.not_a_file = files.not_a_picture_file(picture.folder, choice.name);
  return found;
}

std::vector<Path> shown_pictures(const Project& project, const Dataset& dataset) {
  std::set<Path> found;
  for (const Block& block : project.blocks) {
    if (!block.image || !image::by_text(*block.image)) continue;
    const ImageRef& picture = *block.image;
    const Template shown = text::parse(block.text);
    const FieldColumns columns = shown.columns(dataset);
    // Names are collected per block, so records sharing a name cost one resolve.
    std::set<std::string> names;
    for (const std::size_t row : dataset.records) {
      if (row >= dataset.rows.size()) continue;
      const std::string rendered = image::flatten(shown.render(RecordSource{&dataset, row, &columns}, false));
      names.insert(image::name_for(picture, std::nullopt, rendered).name);
    }
    for (const std::string& name : names) {
      if (auto file = image::resolve(picture.folder, name)) found.insert(std::move(*file));
    }
  }
  // The set leaves the paths sorted and each one once, even when two blocks resolve to the same
  // file.
  return {found.begin(), found.end()};
}

PictureReport picture_report(const ImageRef& picture, const RecordPicture& found) {
  const bool by_rules = !image::by_text(picture);
  PictureReport report;
  if (found.file) {
    const std::string file = std::filesystem::path(*found.file).filename().string();
    if (found.rule) {
      // Rule indices count from 0 and are shown from 1: index 0 reads "rule 1".
      report.record = fmt::format("{} — rule {}", {file, std::uint64_t(*found.rule + 1)});
    } else if (found.used_fallback) {
      report.record = fmt::format("{} — no rule matched", {file});
    } else {
      report.record = file;
    }
  } else {
    report.warning = true;
    // Without a file, the warnings go from most to least specific: a name that is not a picture
    // file, a name with no file, no rule matching, then a text naming nothing.
    if (found.not_a_file) {
      report.record = fmt::format("{} {}", {found.name, *found.not_a_file});
    } else if (!found.name.empty()) {
      report.record = fmt::format("no picture named {}", {found.name});
    } else if (by_rules) {
      report.record = fmt::format("no rule matched {}, and no fallback", {fmt::quoted(found.value)});
    } else {
      report.record = "this record names no picture";
    }
  }
  // Only rules on a column get the line under the record row.
  if (by_rules) report.column = fmt::format("{} is {}", {picture.column, fmt::quoted(found.value)});
  return report;
}

namespace {

// The path's names without empty and "." ones, so that "/a//b/." is /a/b.
std::vector<std::string> names_of(const std::filesystem::path& path) {
  std::vector<std::string> names;
  for (const auto& part : path) {
    if (!part.empty() && part != ".") names.push_back(part.string());
  }
  return names;
}

}  // namespace

std::string folder_text(const Path& folder, const std::optional<Path>& project_file) {
  if (folder.empty()) return "no folder chosen";
  if (!project_file) return folder;
  const auto base = names_of(std::filesystem::path(*project_file).parent_path());
  const auto names = names_of(folder);
  // With project /job/p.cvn, folder /job//pics/. begins with the names of /job and has pics left,
  // so the text is "pics"; /other/pics, or any folder when the project file has no folder part, is
  // shown whole.
  if (base.empty() || names.size() < base.size() || !std::equal(base.begin(), base.end(), names.begin())) {
    return folder;
  }
  if (names.size() == base.size()) return ".";
  std::string relative;
  for (std::size_t i = base.size(); i < names.size(); ++i) {
    // "/job/../elsewhere" begins with the project's folder but leaves it.
    if (names[i] == "..") return folder;
    if (!relative.empty()) relative += '/';
    relative += names[i];
  }
  return relative;
}

std::string column_choice(std::string_view column) { return fmt::format("rules on {}", {column}); }

std::string from_text(const ImageRef& picture) {
  return image::by_text(picture) ? std::string(block_text_choice) : picture.column;
}

std::string placeholder_of(std::string_view column) { return fmt::format("{{{}}}", {column}); }

}  // namespace corvane::app
