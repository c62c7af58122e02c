// The Images tab's logic without a frame: rule edits, kind switching, the
// pattern and file caches, and the texts that report the shown record's picture.
#include "gui/app/images_model.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "editor_support.hpp"

namespace corvane {
namespace {

using C = Comparison;

// Parses the CSV text as a dataset named data.csv with the default configuration. A failed load is
// reported through the expectation, along with the loader's error text. Warnings are gathered and
// then dropped.
Dataset load(std::string csv) {
  Warnings warnings;
  auto loaded = data::load_bytes(std::move(csv), "data.csv", DataConfig{}, warnings);
  EXPECT_TRUE(loaded) << loaded.error().text();
  return std::move(*loaded);
}

// The test defaults to Equals "x", so cases that care only about order or removal can name just
// the picture.
ImageRule rule(std::string image, Comparison test = {C::Equals{"x"}}) { return {std::move(test), std::move(image)}; }

// Reduces rules to their picture names in order, so a rule list can be compared as plain strings.
std::vector<std::string> names(const std::vector<ImageRule>& rules) {
  std::vector<std::string> out;
  for (const ImageRule& r : rules) out.push_back(r.image);
  return out;
}

TEST(ImagesModel, FreshPictureIsCentredFitBlankWithoutRules) {
  const ImageRef fresh = app::fresh_picture();
  EXPECT_EQ(fresh.folder, "");
  EXPECT_EQ(fresh.fit, ImageFit::Fit);
  EXPECT_EQ(fresh.align_h, HAlign::Center);
  EXPECT_EQ(fresh.align_v, VAlign::Middle);
  EXPECT_EQ(fresh.missing, MissingImage::Blank);
  EXPECT_EQ(fresh.column, "");
  EXPECT_TRUE(fresh.rules.empty());
  EXPECT_EQ(fresh.fallback, "");
  EXPECT_FALSE(fresh.match_case);
}

TEST(ImagesModel, RuleRequestsMoveThenRemoveTheRuleWhoseCrossWasPressed) {
  struct Case {
    const char* name;
    app::RuleRequests requests;
    std::vector<std::string> after;
    bool changed;
  };
  // Every case starts from rules a, b, c. Moving the first rule up, moving past the end, or
  // removing past the end does nothing and reports no change. When both requests are given, the
  // move runs first, and the removal names the rule by its position before the move. For example,
  // move_up 2 with remove 1 lifts c above b, giving a, c, b, then drops b, giving a, c. With
  // remove 0 it drops a instead, giving c, b.
  const Case cases[] = {
      {"nothing", {}, {"a", "b", "c"}, false},
      {"third up", {.move_up = 2, .remove = {}}, {"a", "c", "b"}, true},
      {"first up is no move", {.move_up = 0, .remove = {}}, {"a", "b", "c"}, false},
      {"move past the end", {.move_up = 3, .remove = {}}, {"a", "b", "c"}, false},
      {"remove the middle", {.move_up = {}, .remove = 1}, {"a", "c"}, true},
      {"remove past the end", {.move_up = {}, .remove = 3}, {"a", "b", "c"}, false},
      {"move and remove the moved rule", {.move_up = 2, .remove = 2}, {"a", "b"}, true},
      {"move and remove the displaced rule", {.move_up = 2, .remove = 1}, {"a", "c"}, true},
      {"move and remove another", {.move_up = 2, .remove = 0}, {"c", "b"}, true},
  };
  for (const Case& c : cases) {
    std::vector<ImageRule> rules = {rule("a"), rule("b"), rule("c")};
    EXPECT_EQ(app::apply_rule_requests(rules, c.requests), c.changed) << c.name;
    EXPECT_EQ(names(rules), c.after) << c.name;
  }
  // Removing the only rule leaves the list empty, and that still counts as a change.
  std::vector<ImageRule> only = {rule("a")};
  EXPECT_TRUE(app::apply_rule_requests(only, {.move_up = {}, .remove = 0}));
  EXPECT_TRUE(only.empty());
}

TEST(ImagesModel, SwitchingTheKindKeepsTheOperandWhereItCan) {
  struct Case {
    Comparison before;
    std::string_view label;
    std::optional<Comparison> after;
  };
  // Choosing the kind already in force gives nullopt, meaning nothing to change. Otherwise the
  // first operand carries over: Equals 10 becomes Between 10 and empty, and Between 1..9 becomes
  // Above 1, dropping the 9. A kind without operands gives an empty operand when switched to one
  // that has them. Pattern text moves across as written, even "^a(", which does not compile.
  const Case cases[] = {
      {{C::Equals{"10"}}, "is", std::nullopt},
      {{C::Equals{"10"}}, "is between", C{C::Between{"10", ""}}},
      {{C::Between{"1", "9"}}, "is between", std::nullopt},
      {{C::Between{"1", "9"}}, "is above", C{C::Above{"1"}}},
      {{C::Contains{"gold"}}, "is empty", C{C::IsEmpty{}}},
      {{C::IsEmpty{}}, "is", C{C::Equals{""}}},
      {{C::IsNotEmpty{}}, "is empty", C{C::IsEmpty{}}},
      {{C::Matches{"^a("}}, "ends with", C{C::EndsWith{"^a("}}},
      {{C::StartsWith{"x"}}, "matches", C{C::Matches{"x"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::with_kind(c.before, c.label), c.after) << c.before.label() << " to " << c.label;
  }
}

TEST(ImagesModel, OperandFieldsFollowTheKind) {
  struct Case {
    Comparison test;
    app::Operands operands;
    std::string_view first, second;
  };
  // Only Between has a second operand here. IsEmpty and IsNotEmpty have no operand fields, and
  // both of their operands read as empty, as does the second operand of every one-operand kind.
  const Case cases[] = {
      {{C::Equals{"a"}}, app::Operands::One, "a", ""},
      {{C::Below{"5"}}, app::Operands::One, "5", ""},
      {{C::Matches{"^x"}}, app::Operands::One, "^x", ""},
      {{C::Between{"10", "20"}}, app::Operands::Two, "10", "20"},
      {{C::IsEmpty{}}, app::Operands::None, "", ""},
      {{C::IsNotEmpty{}}, app::Operands::None, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::operands_of(c.test), c.operands) << c.test.label();
    EXPECT_EQ(c.test.first_operand(), c.first) << c.test.label();
    EXPECT_EQ(app::second_operand(c.test), c.second) << c.test.label();
  }
  // A new rule tests Equals against an empty value and names no picture.
  EXPECT_EQ(app::fresh_rule(), (ImageRule{{C::Equals{""}}, ""}));
}

// A compile result as comparable facts: the message, or which texts it finds.
std::string facts(const image::Compiled& compiled) {
  // A compile yields either a message string or a Pattern. The probe texts cover case (Gold, gold,
  // GOLDEN), the empty text and alternation (ab), so equal facts mean equal behaviour on these
  // texts.
  if (const auto* message = std::get_if<std::string>(&compiled)) return "message: " + *message;
  const auto& pattern = std::get<image::Pattern>(compiled);
  std::string found = "finds:";
  for (std::string_view text : {"Gold", "gold", "silver", "", "ab", "GOLDEN"}) {
    if (pattern.found_in(text)) found += " [" + std::string(text) + "]";
  }
  return found;
}

// Only a change of one text field, and of nothing else, is typing.
TEST(ImagesModel, TypedFieldIsTheOneTextFieldThatChanged) {
  ImageRef before = app::fresh_picture();
  before.column = "Tier";
  before.rules = {rule("gold", {C::Equals{"G"}}), rule("mid", {C::Between{"1", "9"}})};
  before.fallback = "plain";
  struct Case {
    std::string_view name;
    void (*edit)(ImageRef&);
    std::optional<std::string> field;
  };
  // Field paths number rules from 1: rules[0] is rules/1 and rules[1] is rules/2. A one-operand
  // test's text is value, Between's bounds are from and to, a rule's image is picture, and the
  // fallback is otherwise. A kind change, two changed fields, a changed non-text setting, or a
  // change in the rule list's size or order gives nullopt.
  const Case cases[] = {
      {"nothing", [](ImageRef&) {}, std::nullopt},
      {"a value", [](ImageRef& p) { p.rules[0].test = {C::Equals{"Go"}}; }, "rules/1/value"},
      {"a low bound", [](ImageRef& p) { p.rules[1].test = {C::Between{"10", "9"}}; }, "rules/2/from"},
      {"a high bound", [](ImageRef& p) { p.rules[1].test = {C::Between{"1", ""}}; }, "rules/2/to"},
      {"a picture", [](ImageRef& p) { p.rules[1].image = "mi"; }, "rules/2/picture"},
      {"the fallback", [](ImageRef& p) { p.fallback += "s"; }, "otherwise"},
      {"another kind", [](ImageRef& p) { p.rules[0].test = {C::Contains{"G"}}; }, std::nullopt},
      {"two fields", [](ImageRef& p) { p.rules[0].image = "x", p.fallback = "y"; }, std::nullopt},
      {"both bounds", [](ImageRef& p) { p.rules[1].test = {C::Between{"2", "8"}}; }, std::nullopt},
      {"a field and the fit", [](ImageRef& p) { p.fallback = "y", p.fit = ImageFit::Fill; }, std::nullopt},
      {"a rule added", [](ImageRef& p) { p.rules.push_back(app::fresh_rule()); }, std::nullopt},
      {"rules swapped", [](ImageRef& p) { std::swap(p.rules[0], p.rules[1]); }, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case edits a fresh copy of before, so edits never pile up across cases.
    ImageRef after = before;
    c.edit(after);
    EXPECT_EQ(app::typed_picture_field(before, after), c.field) << c.name;
  }
}

TEST(ImagesModel, CheckedPatternsEqualFreshCompilation) {
  // "(ab" and "[" do not compile, so their messages are compared too. "^gold" appears with and
  // without match_case, so the two must not share a cached answer.
  const std::pair<std::string_view, bool> patterns[] = {
      {"^gold", false}, {"^gold", true}, {"(ab", false}, {"", false}, {"[", true}, {"a|b", false},
  };
  app::PatternChecks checks;
  // The second round runs after begin_frame, so answers kept from the previous frame must also
  // equal a fresh compile.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [pattern, match_case] : patterns) {
      EXPECT_EQ(facts(checks.check(pattern, match_case)), facts(image::compile(pattern, match_case)))
          << pattern << " match case " << match_case << " round " << round;
    }
    checks.begin_frame();
  }
}

TEST(ImagesModel, PatternChecksStartAfreshPastTheirLimitAndStayEqual) {
  app::PatternChecks checks;
  // Checks limit + 2 distinct patterns, p0 through p(limit+1), which takes the cache past its
  // limit within one frame.
  for (std::size_t i = 0; i <= app::PatternChecks::limit + 1; ++i) checks.check(std::string("p").append(std::to_string(i)), false);
  checks.begin_frame();
  // After the overflow, both a pattern that fails and one checked earlier must still match a fresh
  // compile.
  EXPECT_EQ(facts(checks.check("(", false)), facts(image::compile("(", false)));
  EXPECT_EQ(facts(checks.check("p1", false)), facts(image::compile("p1", false)));
}

TEST(ImagesModel, FileLookupsEqualUncachedWithinAFrameAndForgetBetweenFrames) {
  TempDir dir;
  std::ofstream(dir / "gold.png") << "x";
  std::filesystem::create_directory(dir / "album");
  const std::string folder = dir.path.string();
  app::FileLookups files;
  files.begin_frame(1);
  // The names cover padding, parent and absolute paths, the empty name and a folder. Each is
  // resolved twice, so the second answer comes from whatever the first left behind.
  for (std::string_view name : {"gold", "gold.png", " gold ", "silver", "", "../gold", "/etc/passwd", "album"}) {
    EXPECT_EQ(files.resolve(folder, name), image::resolve(folder, name)) << name;
    EXPECT_EQ(files.resolve(folder, name), image::resolve(folder, name)) << name << ", asked again";
    EXPECT_EQ(files.not_a_picture_file(folder, name), image::not_a_picture_file(folder, name)) << name;
  }
  EXPECT_TRUE(files.not_a_picture_file(folder, "album"));
  // silver.jpg appears only after silver was looked up and missed in frame 1.
  std::ofstream(dir / "silver.jpg") << "x";
  // Beginning frame 1 again keeps the cached miss.
  files.begin_frame(1);
  EXPECT_EQ(files.resolve(folder, "silver"), std::nullopt) << "the same frame keeps its answer";
  // A different frame number drops what was cached, so the new file is found.
  files.begin_frame(2);
  EXPECT_EQ(files.resolve(folder, "silver"), image::resolve(folder, "silver")) << "a new frame looks again";
  EXPECT_TRUE(files.resolve(folder, "silver"));
}

// record indexes the data rows from 0: Gold/gold, Bronze/empty, Say "hi"/missing, Silver/album.
// report is the expected text, a flag set in each case that finds no picture file, and, for rule
// cases, the tested value.
struct RecordCase {
  const char* name;
  std::string text;
  std::string column;
  std::vector<ImageRule> rules;
  std::string fallback;
  std::uint64_t record;
  app::PictureReport report;
};

TEST(ImagesModel, RecordPictureReports) {
  TempDir dir;
  std::ofstream(dir / "gold.png") << "x";
  std::ofstream(dir / "plain.jpg") << "x";
  std::filesystem::create_directory(dir / "album");
  // A named pipe is a path that exists but is neither a file nor a folder.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // The third Tier is Say "hi" through CSV quote doubling, and the reports show it quoted with
  // escaped inner quotes.
  const Dataset data = load("Tier,Photo\nGold,gold\nBronze,\n\"Say \"\"hi\"\"\",missing\nSilver,album\n");
  // By-text cases render {{Photo}} into a name, and gold resolves to gold.png. Rule cases test
  // Tier, where Equals "gold" matches "Gold" because the fresh picture ignores case. A column the
  // data lacks tests as an empty value, so IsEmpty matches it.
  const RecordCase cases[] = {
      {"by text, found", "{{Photo}}", "", {}, "", 0, {"gold.png", false, std::nullopt}},
      {"by text, no such file", "{{Photo}}", "", {}, "", 2, {"no picture named missing", true, std::nullopt}},
      {"by text, empty name", "{{Photo}}", "", {}, "", 1, {"this record names no picture", true, std::nullopt}},
      {"by text, a folder", "{{Photo}}", "", {}, "", 3, {"album is a folder, not a picture file", true, std::nullopt}},
      {"first rule", "", "Tier", {rule("gold", {C::Equals{"gold"}})}, "", 0,
       {"gold.png — rule 1", false, "Tier is \"Gold\""}},
      {"second rule", "", "Tier", {rule("gold", {C::Equals{"x"}}), rule("plain", {C::IsNotEmpty{}})}, "", 1,
       {"plain.jpg — rule 2", false, "Tier is \"Bronze\""}},
      {"fallback found", "", "Tier", {rule("gold", {C::Equals{"x"}})}, "plain", 1,
       {"plain.jpg — no rule matched", false, "Tier is \"Bronze\""}},
      {"no rule, no fallback", "", "Tier", {rule("gold", {C::Equals{"x"}})}, "", 2,
       {"no rule matched \"Say \\\"hi\\\"\", and no fallback", true, "Tier is \"Say \\\"hi\\\"\""}},
      {"rule names a missing file", "", "Tier", {rule("nope", {C::Matches{"^G"}})}, "", 0,
       {"no picture named nope", true, "Tier is \"Gold\""}},
      {"rule names a named pipe", "", "Tier", {rule("pipe", {C::Equals{"gold"}})}, "", 0,
       {"pipe is a named pipe, not a picture file", true, "Tier is \"Gold\""}},
      {"column the data lacks", "", "Size", {rule("gold", {C::IsEmpty{}})}, "", 0,
       {"gold.png — rule 1", false, "Size is \"\""}},
  };
  app::PatternChecks patterns;
  app::FileLookups files;
  // One frame serves all cases, since the files do not change between them.
  files.begin_frame(0);
  for (const RecordCase& c : cases) {
    Block block;
    block.text = c.text;
    block.image = app::fresh_picture();
    block.image->folder = dir.path.string();
    block.image->column = c.column;
    block.image->rules = c.rules;
    block.image->fallback = c.fallback;
    // The arguments are the data, preview on, the record's index and the two caches.
    const auto found = app::record_picture(block, &data, true, c.record, patterns, files);
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(app::picture_report(*block.image, *found), c.report) << c.name;
  }
}

TEST(ImagesModel, NoRecordPictureWithoutAShownRecord) {
  const Dataset data = load("Photo\ngold\n");
  Block block;
  block.text = "{{Photo}}";
  block.image = app::fresh_picture();
  app::PatternChecks patterns;
  app::FileLookups files;
  // With no data, preview off, or a record past the last row, there is no record picture at all.
  EXPECT_FALSE(app::record_picture(block, nullptr, true, 0, patterns, files)) << "no data";
  EXPECT_FALSE(app::record_picture(block, &data, false, 0, patterns, files)) << "preview off";
  EXPECT_FALSE(app::record_picture(block, &data, true, 1, patterns, files)) << "record out of range";
  const auto found = app::record_picture(block, &data, true, 0, patterns, files);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "gold");
  // Without a folder the name is still rendered, but no file is resolved.
  EXPECT_FALSE(found->file) << "no folder chosen";
}

TEST(ImagesModel, RenderedTextJoinsLinesWithNothingAndKeepsEmptyOnes) {
  const Dataset data = load("A,B\nx,\n");
  Block block;
  block.text = "{{A}}\n{{B}}\nlogo";
  block.image = app::fresh_picture();
  app::PatternChecks patterns;
  app::FileLookups files;
  // The three lines render as "x", "" and "logo", and joining them gives "xlogo".
  EXPECT_EQ(app::record_picture(block, &data, true, 0, patterns, files)->name, "xlogo");
}

TEST(ImagesModel, FolderTexts) {
  struct Case {
    Path folder;
    std::optional<Path> project;
    std::string text;
  };
  // A folder inside the project file's folder is shown relative to it, after doubled and trailing
  // separators are dropped, and the project folder itself shows as ".". /jobs/ab is only a prefix
  // match, so it stays absolute. Paths with .., folders with no saved project, and relative
  // folders all show as given.
  const Case cases[] = {
      {"", "/jobs/a/job.corv.json", "no folder chosen"},
      {"/jobs/a/pictures", std::nullopt, "/jobs/a/pictures"},
      {"/jobs/a/pictures/big", "/jobs/a/job.corv.json", "pictures/big"},
      {"/jobs/a//pictures/", "/jobs/a/job.corv.json", "pictures"},
      {"/jobs/a", "/jobs/a/job.corv.json", "."},
      {"/jobs/ab/pictures", "/jobs/a/job.corv.json", "/jobs/ab/pictures"},
      {"/jobs/a/../b", "/jobs/a/job.corv.json", "/jobs/a/../b"},
      {"/elsewhere", "/jobs/a/job.corv.json", "/elsewhere"},
      {"pictures", "/jobs/a/job.corv.json", "pictures"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::folder_text(c.folder, c.project), c.text) << c.folder;
}

TEST(ImagesModel, FromListTexts) {
  ImageRef picture = app::fresh_picture();
  // An empty or all-blank column means the block's text. Any other column is shown exactly as
  // stored, leading space included.
  EXPECT_EQ(app::from_text(picture), "the block's text");
  picture.column = "   ";
  EXPECT_EQ(app::from_text(picture), "the block's text");
  picture.column = " Tier";
  EXPECT_EQ(app::from_text(picture), " Tier");
  EXPECT_EQ(app::column_choice("Tier"), "rules on Tier");
  // The name is wrapped in double braces, and its own braces are left as they are.
  EXPECT_EQ(app::placeholder_of("Photo {x}"), "{{Photo {x}}}");
}

}  // namespace
}  // namespace corvane
