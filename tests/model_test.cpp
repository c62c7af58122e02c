/*
 * Tests the project model: a fresh Project's defaults, copy behaviour, the message validate()
 * reports, resolving and relativizing paths against a base folder, and the unit, colour,
 * comparison and sheet-preset helpers. block() gives a minimal valid block, and validation_text()
 * turns a Status into its message, or "" on success, so outcomes compare as strings. Each case
 * starts from its own default Project.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/model/model.hpp"
#include "core/units.hpp"

namespace corvane {
namespace {

// Shows which checks reject NaN: sheet and block rect, which must be positive. It also shows which
// let NaN through: bleed, gap and margins, which must only not be negative.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A 100 by 20 pt rect with a positive size passes validation on its own. Callers pass a size of 0
// or 6 to reach the size and shrink checks.
Block block(std::string id, double size = 12) {
  Block b;
  b.id = std::move(id);
  b.rect = {0, 0, 100, 20};
  b.size_pt = size;
  return b;
}

std::string validation_text(const Project& project) {
  const Status status = project.validate();
  return status.ok() ? "" : status.error().text();
}

// At 72 pt per inch, the 288 by 144 instance is 4 by 2 in, bleed 9 is 1/8 in, margins 36 are 1/2
// in and gaps 18 are 1/4 in. The default font equals the Helvetica family.
TEST(Model, NewProjectDefaults) {
  const Project p;
  EXPECT_EQ(p.schema_version, 1u);
  EXPECT_FALSE(p.template_);
  EXPECT_EQ(p.instance, (Size{288, 144}));
  EXPECT_EQ(p.bleed, 9);
  EXPECT_TRUE(p.blocks.empty());
  EXPECT_EQ(p.layout.sheet, *model::sheet_preset("letter"));
  EXPECT_EQ(p.layout.orientation, Orientation::Portrait);
  EXPECT_EQ(p.layout.margins, (Margins{36, 36, 36, 36}));
  EXPECT_EQ(p.layout.gap, (Gap{18, 18}));
  EXPECT_EQ(p.output, OutputConfig{});
  EXPECT_EQ(p.output.path, "out.pdf");
  EXPECT_FALSE(p.output.crop_marks || p.output.cut_guides || p.output.batch || p.output.deterministic);
  EXPECT_EQ(p.display_unit, Unit::In);
  EXPECT_TRUE(p.data.has_header);
  EXPECT_TRUE(p.validate().ok());
  EXPECT_EQ(FontRef{}.kind, (FontRef{FontRef::Family{"Helvetica"}}.kind));
}

// Different alternatives never compare equal, even for the same grey. Components compare as
// doubles, so a NaN colour differs from itself and 0.0 equals -0.0.
TEST(Model, ColourEqualityIsByVariantAndComponents) {
  EXPECT_NE((Color{Color::Gray{0.5}}), (Color{Color::Rgb{0.5, 0.5, 0.5}}));
  const Color with_nan{Color::Rgb{nan, 0, 0}};
  EXPECT_NE(with_nan, with_nan);
  EXPECT_EQ((Color{Color::Gray{0.0}}), (Color{Color::Gray{-0.0}}));
}

// Template, blocks and image rules are held by value, so edits through the copy leave the source
// unchanged.
TEST(Model, CopiesShareNothing) {
  Project source;
  source.template_ = TemplateRef{};
  source.template_->path = "/t.pdf";
  Block b = block("a");
  b.image = ImageRef{};
  b.image->rules = {{{Comparison::Equals{"x"}}, "x.png"}};
  source.blocks = {b, b};
  Project copy = source;
  copy.blocks[0].text = "changed";
  copy.blocks[0].image->rules[0].image = "y.png";
  copy.template_->path = "/other.pdf";
  EXPECT_EQ(source.blocks[0].text, "");
  EXPECT_EQ(source.blocks[0].image->rules[0].image, "x.png");
  EXPECT_EQ(source.template_->path, "/t.pdf");
  EXPECT_EQ(source.blocks[0].id, source.blocks[1].id) << "duplicate ids are allowed";
}

// validate() reports only the first failing check. Cases with two faults show which check runs
// first.
TEST(Model, ValidationMessagesInOrder) {
  struct Case {
    const char* what;
    void (*edit)(Project&);
    std::string_view text;
  };
  // On portrait letter (612 by 792 pt), margins of 350 each total 700 > 612. 306 each total
  // exactly 612, which still fails. Top 800 plus the default bottom 36 totals 836 > 792.
  const Case cases[] = {
      {"default", [](Project&) {}, ""},
      {"zero sheet beats negative bleed",
       [](Project& p) {
         p.layout.sheet.width = 0;
         p.bleed = -1;
       },
       "sheet width and height must be positive"},
      {"NaN sheet", [](Project& p) { p.layout.sheet.width = nan; }, "sheet width and height must be positive"},
      {"negative bleed", [](Project& p) { p.bleed = -1; }, "bleed cannot be negative"},
      {"NaN bleed, gap and margin pass",
       [](Project& p) {
         p.bleed = nan;
         p.layout.gap.x = nan;
         p.layout.margins.top = nan;
       },
       ""},
      {"negative gap", [](Project& p) { p.layout.gap.y = -1; }, "gap cannot be negative"},
      {"negative margin", [](Project& p) { p.layout.margins.left = -1; }, "margins cannot be negative"},
      {"portrait margins",
       [](Project& p) { p.layout.margins.left = p.layout.margins.right = 350; },
       "left + right margins (700.0 pt) exceed the sheet width (612.0 pt)"},
      {"landscape margins",
       [](Project& p) {
         // Landscape makes the sheet 792 pt wide, so 700 pt of margins fits.
         p.layout.orientation = Orientation::Landscape;
         p.layout.margins.left = p.layout.margins.right = 350;
       },
       ""},
      {"margins equal to the width",
       [](Project& p) { p.layout.margins.left = p.layout.margins.right = 306; },
       "left + right margins (612.0 pt) exceed the sheet width (612.0 pt)"},
      {"vertical margins",
       [](Project& p) { p.layout.margins.top = 800; },
       "top + bottom margins (836.0 pt) exceed the sheet height (792.0 pt)"},
      {"sheet entered landscape is turned portrait",
       [](Project& p) {
         // A 792 by 612 sheet is turned to match portrait before the margin check, so the width
         // compared is 612.
         p.layout.sheet = {792, 612};
         p.layout.margins.left = p.layout.margins.right = 350;
       },
       "left + right margins (700.0 pt) exceed the sheet width (612.0 pt)"},
      {"no template, no instance", [](Project& p) { p.instance.reset(); },
       "blank-template mode requires an explicit instance size"},
      {"template without instance",
       [](Project& p) {
         // With a template, the instance size may be absent. An explicit instance is still
         // checked, as the next case shows.
         p.instance.reset();
         p.template_ = TemplateRef{};
       },
       ""},
      {"empty instance with a template",
       [](Project& p) {
         p.template_ = TemplateRef{};
         p.instance = Size{0, 100};
       },
       "instance width and height must be positive"},
      {"size before width",
       [](Project& p) {
         p.blocks = {block("a", 0)};
         p.blocks[0].rect.width = 0;
       },
       "block a: font size must be positive"},
      {"empty rect",
       [](Project& p) {
         p.blocks = {block("a")};
         p.blocks[0].rect.height = nan;
       },
       "block a: width and height must be positive"},
      {"shrink minimum above size",
       [](Project& p) {
         // The shrink minimum must lie in (0, size]. With a size of 6, 6.5 fails, 6 passes and 0
         // fails. Clip has no minimum to check.
         p.blocks = {block("a", 6)};
         p.blocks[0].overflow = {Overflow::Shrink{6.5}};
       },
       "block a: shrink minimum (6.5 pt) must be positive and no larger than the font size (6 pt)"},
      {"shrink minimum equal to size",
       [](Project& p) {
         p.blocks = {block("a", 6)};
         p.blocks[0].overflow = {Overflow::Shrink{6}};
       },
       ""},
      {"shrink minimum zero",
       [](Project& p) {
         p.blocks = {block("a", 6)};
         p.blocks[0].overflow = {Overflow::Shrink{0}};
       },
       "block a: shrink minimum (0 pt) must be positive and no larger than the font size (6 pt)"},
      {"clip ignores the minimum",
       [](Project& p) {
         p.blocks = {block("a", 6)};
         p.blocks[0].overflow = {Overflow::Clip{}};
       },
       ""},
      {"first failing block wins",
       [](Project& p) {
         p.blocks = {block("ok"), block("first", 0), block("second")};
         p.blocks[2].rect.width = 0;
       },
       "block first: font size must be positive"},
      {"range from 0", [](Project& p) { p.data.range = RecordRange{0, 5}; },
       "record range 0-5 is not a valid 1-based inclusive range"},
      {"range 3-3", [](Project& p) { p.data.range = RecordRange{3, 3}; }, ""},
      {"range backwards", [](Project& p) { p.data.range = RecordRange{4, 3}; },
       "record range 4-3 is not a valid 1-based inclusive range"},
      {"split 0", [](Project& p) { p.output.split_every = 0; }, "--split-every must be at least 1"},
      {"split 1", [](Project& p) { p.output.split_every = 1; }, ""},
  };
  // A record range must start at 1 and not end before it; 3-3 is a single record. split_every must
  // be at least 1.
  for (const auto& c : cases) {
    Project p;
    c.edit(p);
    EXPECT_EQ(validation_text(p), c.text) << c.what;
  }
}

// Mixes relative paths, an absolute output, an empty picture folder and a default family font, so
// the path tests can see which fields each call changes.
Project project_with_paths() {
  Project p;
  p.template_ = TemplateRef{};
  p.template_->path = "t.pdf";
  p.data.csv_path = "../data.csv";
  p.output.path = "/x/out.pdf";
  Block fonts = block("f");
  fonts.font = {FontRef::File{"fonts/a.ttf", 0}};
  fonts.image = ImageRef{};
  fonts.image->folder = "pics";
  Block family = block("g");
  family.image = ImageRef{};
  p.blocks = {fonts, family};
  return p;
}

// resolve_paths joins each relative path to the base with one separator and keeps "..". It leaves
// absolute paths, empty folders and family fonts unchanged. A base that ends in a separator gets
// no second one.
TEST(Model, ResolvePathsJoinsWithoutNormalising) {
  Project p = project_with_paths();
  p.resolve_paths("/p/job");
  EXPECT_EQ(p.template_->path, "/p/job/t.pdf");
  EXPECT_EQ(p.data.csv_path, "/p/job/../data.csv");
  EXPECT_EQ(p.output.path, "/x/out.pdf");
  EXPECT_EQ(std::get<FontRef::File>(p.blocks[0].font.kind).path, "/p/job/fonts/a.ttf");
  EXPECT_EQ(p.blocks[0].image->folder, "/p/job/pics");
  EXPECT_EQ(p.blocks[1].image->folder, "") << "an empty picture folder stays empty";
  EXPECT_EQ(p.blocks[1].font, FontRef{});

  Project no_data;
  no_data.resolve_paths("/p/job/");
  EXPECT_FALSE(no_data.data.csv_path);
  EXPECT_EQ(no_data.output.path, "/p/job/out.pdf");
}

// Matching against the base is by component, so /p/jobs is not inside /p/job. Doubled separators
// and . are skipped while matching, but the remainder keeps its own spelling. A path equal to the
// base becomes empty.
TEST(Model, RelativizePathsComparesComponents) {
  struct Case {
    std::string_view path;
    std::string_view relative;
  };
  const Case cases[] = {
      {"/p/job/sub/a.csv", "sub/a.csv"}, {"/p/jobs/a.csv", "/p/jobs/a.csv"}, {"/q/a.csv", "/q/a.csv"},
      {"/p/job", ""},                    {"rel/a.csv", "rel/a.csv"},         {"/p//job/./x/", "x/"},
      {"/p/job/./x//y", "x//y"},
      // A folder's spelling stays a folder's: "sub" could be a file.
      {"/p/job/sub/", "sub/"},           {"/p/job/sub/.", "sub/."},          {"/p/job/../", "../"},
      {"/p/job/", ""},                   {"/p/job/./", ""},
  };
  for (const auto& c : cases) {
    Project p;
    p.output.path = c.path;
    p.relativize_paths("/p/job");
    EXPECT_EQ(p.output.path, c.relative) << c.path;
  }
  Project p;
  p.output.path = "/p/job/a.pdf";
  p.relativize_paths("");
  EXPECT_EQ(p.output.path, "/p/job/a.pdf") << "an empty base keeps the whole path";
}

// With base /p/job, a template equal to the base becomes "" and resolves to /p/job/ with a
// trailing separator. The CSV path round-trips to /p/job/../data.csv.
TEST(Model, RelativizeThenResolveGivesBackPathsBelowTheBase) {
  Project p = project_with_paths();
  p.resolve_paths("/p/job");
  p.template_->path = "/p/job";
  p.blocks[1].image->folder = "/p/job";
  const Project resolved = p;
  p.relativize_paths("/p/job");
  EXPECT_EQ(p.template_->path, "");
  EXPECT_EQ(p.data.csv_path, "../data.csv");
  EXPECT_EQ(p.blocks[1].image->folder, ".") << "an empty picture folder would mean the working directory";
  p.resolve_paths("/p/job");
  EXPECT_EQ(p.template_->path, "/p/job/");
  EXPECT_EQ(p.data.csv_path, resolved.data.csv_path);
  EXPECT_EQ(p.blocks[0], resolved.blocks[0]);
  EXPECT_EQ(p.blocks[1].image->folder, "/p/job/.") << "a picture folder equal to the base comes back as the base";
}

// format_dimension divides by points_per_unit and prints at most three decimals, dropping trailing
// zeros. 100/28.346 = 3.5278 gives 3.528cm, and 0.5/72 = 0.0069 gives 0.007in. A tiny negative
// rounds to zero but keeps its minus sign. The mm factor equals 72/25.4.
TEST(Model, FormatDimension) {
  struct Case {
    double points;
    Unit unit;
    std::string_view text;
  };
  const Case cases[] = {
      {612, Unit::In, "8.5in"},   {36, Unit::Mm, "12.7mm"},     {100, Unit::Cm, "3.528cm"},
      {1000, Unit::Pt, "1000pt"}, {0, Unit::Pt, "0pt"},         {0.5, Unit::In, "0.007in"},
      {-0.0004, Unit::Pt, "-0pt"}, {72, Unit::In, "1in"},
  };
  for (const auto& c : cases) EXPECT_EQ(units::format_dimension(c.points, c.unit), c.text) << c.points;
  EXPECT_EQ(units::points_per_unit(Unit::Mm), 2.834645669291339);
  EXPECT_EQ(units::points_per_unit(Unit::Cm), 28.34645669291339);
}

// to_count maps NaN and negatives to 0 and truncates 3.99 to 3. Values too large for uint64,
// infinity included, saturate to its maximum.
TEST(Model, CountsSaturate) {
  EXPECT_EQ(units::to_count(nan), 0u);
  EXPECT_EQ(units::to_count(-3.5), 0u);
  EXPECT_EQ(units::to_count(3.99), 3u);
  EXPECT_EQ(units::to_count(1e300), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(units::to_count(std::numeric_limits<double>::infinity()), std::numeric_limits<std::uint64_t>::max());
}

// RGB black becomes K 1, and pure red becomes C 0, M 1, Y 1, K 0 or grey 0.2126. A red of 1e-16
// comes out as pure black. Converting to the colour's own space returns it unchanged, out-of-range
// components included.
TEST(Model, ColourConversion) {
  using C = Color;
  struct Case {
    Color from;
    ColorSpace to;
    Color expected;
  };
  const Case cases[] = {
      {{C::Gray{0.25}}, ColorSpace::Rgb, {C::Rgb{0.25, 0.25, 0.25}}},
      {{C::Rgb{0, 0, 0}}, ColorSpace::Cmyk, {C::Cmyk{0, 0, 0, 1}}},
      {{C::Rgb{1, 1, 1}}, ColorSpace::Cmyk, {C::Cmyk{0, 0, 0, 0}}},
      {{C::Rgb{1, 0, 0}}, ColorSpace::Cmyk, {C::Cmyk{0, 1, 1, 0}}},
      {{C::Rgb{1, 0, 0}}, ColorSpace::Gray, {C::Gray{0.2126}}},
      {{C::Cmyk{0, 0, 0, 0.5}}, ColorSpace::Rgb, {C::Rgb{0.5, 0.5, 0.5}}},
      {{C::Cmyk{0.3, 0.2, 0.1, 1}}, ColorSpace::Cmyk, {C::Cmyk{0.3, 0.2, 0.1, 1}}},
      {{C::Rgb{1e-16, 0, 0}}, ColorSpace::Cmyk, {C::Cmyk{0, 0, 0, 1}}},
      {{C::Rgb{2, -1, 0}}, ColorSpace::Rgb, {C::Rgb{2, -1, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.from.to_space(c.to), c.expected);
}

// with_label switches to the kind its label names and carries the first value over, so Equals Gold
// becomes Between Gold and "". An unknown or wrongly cased label leaves the comparison as it was.
// with_value replaces the first value and ignores kinds that have none.
TEST(Model, ComparisonEditing) {
  using C = Comparison;
  struct Case {
    Comparison from;
    std::string_view label;
    Comparison expected;
  };
  const Case label_cases[] = {
      {{C::Equals{"Gold"}}, "is between", {C::Between{"Gold", ""}}},
      {{C::Between{"1", "9"}}, "is between", {C::Between{"1", "9"}}},
      {{C::Between{"1", "9"}}, "contains", {C::Contains{"1"}}},
      {{C::IsEmpty{}}, "is", {C::Equals{""}}},
      {{C::Matches{"^A"}}, "is not", {C::NotEquals{"^A"}}},
      {{C::Equals{"x"}}, "Is Not", {C::Equals{"x"}}},
      {{C::Equals{"x"}}, "matches", {C::Matches{"x"}}},
      {{C::Contains{"x"}}, "is not empty", {C::IsNotEmpty{}}},
  };
  for (const auto& c : label_cases) EXPECT_EQ(c.from.with_label(c.label), c.expected) << c.label;

  EXPECT_EQ((C{C::Between{"1", "9"}}).with_value("3"), (C{C::Between{"3", "9"}}));
  EXPECT_EQ((C{C::IsNotEmpty{}}).with_value("x"), (C{C::IsNotEmpty{}}));
  EXPECT_EQ((C{C::Matches{"a"}}).with_value("b"), (C{C::Matches{"b"}}));
  EXPECT_EQ((C{C::Below{"a"}}).with_value("b"), (C{C::Below{"b"}}));
  EXPECT_EQ((C{C::Below{"a"}}).label(), "is below");
}

// Lookup ignores case, surrounding whitespace (UTF-8 non-breaking space included), and spaces,
// hyphens and underscores inside the name. A tab or non-breaking space inside, extra words,
// punctuation, or an empty or blank name gives nullopt. Sizes are in points.
TEST(Model, SheetPresets) {
  struct Case {
    std::string_view name;
    std::optional<Size> size;
  };
  const Case cases[] = {
      {"A4", Size{595.28, 841.89}},
      {" a4 ", Size{595.28, 841.89}},
      {"a-4", Size{595.28, 841.89}},
      {"SR-A3", Size{907.09, 1275.59}},
      {"sr_a3", Size{907.09, 1275.59}},
      {"Let ter", Size{612, 792}},
      {"TABLOID", Size{792, 1224}},
      {"\xC2\xA0" "a4\xC2\xA0", Size{595.28, 841.89}},
      {"US Letter", std::nullopt},
      {"a4 paper", std::nullopt},
      {"letter.", std::nullopt},
      {"a\t4", std::nullopt},
      {"a\xC2\xA0" "4", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(model::sheet_preset(c.name), c.size) << c.name;
}

}  // namespace
}  // namespace corvane
