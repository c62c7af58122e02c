// The project file's key tables: every key of every object in the order it is
// written, which keys are required, and the tag keys and strings of the
// enumerations. The reader and writer in json.hpp do the rest.
#include "core/model/json.hpp"
#include "core/model/model.hpp"

namespace corvane {

namespace {

using json::field;
using json::Presence;
using json::variant;
using json::no_fields;
using json::number;
using json::u32;
using json::u64;
using json::boolean;
using json::text;
using json::path;
using json::character;

// A key marked required must be in the object when it is read, or the read fails; a key given no
// presence may be left out of a file, as the gap and instance defaults further down rely on.
constexpr Presence required = Presence::Required;
// Keys marked this way are left out of the written file when their value is empty, as for a block
// without a picture, whose "image" key is then not written.
constexpr Presence omitted_when_empty = Presence::OmittedWhenEmpty;

// "range" is an array of exactly two integers, [first, last].
struct RangeKind {};
// A tag with no data: naming range as a field's kind picks the read_value and write_value
// overloads below, as number, text or u64 pick the reader's own.
constexpr RangeKind range{};

// Reads [first, last] into out. The value is only peeked at first, so a non-array is reported as a
// wrong type before anything is consumed. Each failure returns at once, so out may be left half
// set: with [4, "x"], out.first is already 4.
Status read_value(json::Reader& r, RangeKind, RecordRange& out) {
  constexpr std::string_view expected = "a tuple of size 2";
  const auto c = r.peek_value();
  if (!c) return c.error();
  if (*c != '[') return r.invalid_type(expected);
  if (Status s = r.enter(); !s) return s;
  bool first = true;
  // Pointers let one loop fill the range in order: element 0 goes to out.first, element 1 to
  // out.last.
  std::uint64_t* ends[] = {&out.first, &out.last};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto more = r.next_element(first);
    if (!more) return more.error();
    // An array that ends early reports how many elements it had, which is i here: [] gives 0 and
    // [7] gives 1, each against the expected size of two.
    if (!*more) return json::invalid_length(r, i, expected);
    if (Status s = json::read_value(r, u64, *ends[i]); !s) return s;
  }
  // Anything after the second element is left to close_array, so [1, 2, 3] does not pass as a
  // range; leave then pairs with the enter above.
  if (Status s = r.close_array(); !s) return s;
  r.leave();
  return {};
}

// Writes the range as a two-integer array, first then last, so first 2 and last 9 come out as [2,
// 9]; it always returns success.
Status write_value(json::Writer& w, RangeKind, const RecordRange& value) {
  w.begin_array();
  for (std::uint64_t end : {value.first, value.last}) {
    w.element();
    w.integer(end);
  }
  w.end_array();
  return {};
}

// ---- Enumerations ----

const json::EnumType<Unit> unit{{"pt", "mm", "cm", "in"}};
// Each list spells an enumeration's values in the order its enumerators are declared, Unit's
// included, so adding or moving an enumerator needs the same change here, or files written before
// would read back as another value. Rotation's strings are its degrees.
const json::EnumType<Rotation> rotation{{"0", "90", "180", "270"}};
const json::EnumType<HAlign> h_align{{"left", "center", "right", "justify"}};
const json::EnumType<VAlign> v_align{{"top", "middle", "bottom"}};
const json::EnumType<TextTransform> text_transform{{"upper", "lower", "title", "trim", "collapse_whitespace"}};
const json::EnumType<Side> side{{"front", "back", "both"}};
const json::EnumType<Symbology> symbology{{"qr", "code128", "code39", "ean13", "ean8"}};
const json::EnumType<EcLevel> ec_level{{"low", "medium", "quartile", "high"}};
const json::EnumType<ImageFit> image_fit{{"fit", "fill", "stretch"}};
const json::EnumType<MissingImage> missing_image{{"blank", "error"}};
// Encoding's strings come from encoding_names, so the file spells an encoding as that list does.
const json::EnumType<Encoding> encoding{{encoding_names.begin(), encoding_names.end()}};
const json::EnumType<Orientation> orientation{{"portrait", "landscape"}};
const json::EnumType<Axis> axis{{"horizontal", "vertical"}};
const json::EnumType<HDir> h_dir{{"left_to_right", "right_to_left"}};
const json::EnumType<VDir> v_dir{{"top_to_bottom", "bottom_to_top"}};
const json::EnumType<SheetAlign> sheet_align{{"start", "center", "end", "distribute"}};
const json::EnumType<LastSheet> last_sheet{{"blank", "repeat_last", "template_only"}};
const json::EnumType<Duplex> duplex{{"off", "long_edge", "short_edge"}};
const json::EnumType<BatchBy> batch_by{{"records", "sheets"}};

// ---- Geometry ----

const json::StructType<Rect> rect{"Rect",
                                  {field<&Rect::x, number>("x", required), field<&Rect::y, number>("y", required),
                                   field<&Rect::width, number>("width", required),
                                   field<&Rect::height, number>("height", required)}};

// Sizes, like Rects, need every key: a sheet or instance written without its height is refused,
// not read as zero.
const json::StructType<Size> size{
    "Size", {field<&Size::width, number>("width", required), field<&Size::height, number>("height", required)}};

// ---- Template ----

const std::vector<json::Field<PageSource::Column>> page_column_fields{
    field<&PageSource::Column::name, text>("name", required)};

// A tagged type is one object whose tag key, here "mode", holds the alternative's string, with
// that alternative's fields as its other keys. Each entry pairs the file's string with the
// alternative's name, listed in the variant's order; a column page source is written with "mode"
// set to "column" beside its "name".
const json::TaggedType<PageSource> page_source{
    "PageSource",
    "mode",
    {variant<PageSource, PageSource::Fixed, no_fields<PageSource::Fixed>>("fixed", "Fixed"),
     variant<PageSource, PageSource::Cycle, no_fields<PageSource::Cycle>>("cycle", "Cycle"),
     variant<PageSource, PageSource::Column, page_column_fields>("column", "Column")}};

// Each box is an override, and one not set is not written.
const json::StructType<PageBoxes> page_boxes{"PageBoxes",
                                             {field<&PageBoxes::media, rect>("media", omitted_when_empty),
                                              field<&PageBoxes::crop, rect>("crop", omitted_when_empty),
                                              field<&PageBoxes::bleed, rect>("bleed", omitted_when_empty),
                                              field<&PageBoxes::trim, rect>("trim", omitted_when_empty),
                                              field<&PageBoxes::art, rect>("art", omitted_when_empty)}};

// Only the path is required; the page index, page source, boxes and rotation may each be left out.
const json::StructType<TemplateRef> template_ref{"TemplateRef",
                                                 {field<&TemplateRef::path, path>("path", required),
                                                  field<&TemplateRef::page_index, u64>("page_index"),
                                                  field<&TemplateRef::pages, page_source>("pages"),
                                                  field<&TemplateRef::boxes, page_boxes>("boxes"),
                                                  field<&TemplateRef::rotate, rotation>("rotate")}};

// ---- Block ----

const std::vector<json::Field<FontRef::File>> font_file_fields{field<&FontRef::File::path, path>("path", required),
                                                                field<&FontRef::File::index, u32>("index")};
const std::vector<json::Field<FontRef::Family>> font_family_fields{
    field<&FontRef::Family::name, text>("name", required)};

// A font is written under "kind": "file" with its path and an index that may be left out, or
// "family" with its name.
const json::TaggedType<FontRef> font_ref{"FontRef",
                                         "kind",
                                         {variant<FontRef, FontRef::File, font_file_fields>("file", "File"),
                                          variant<FontRef, FontRef::Family, font_family_fields>("family", "Family")}};

const std::vector<json::Field<LineHeight::Multiple>> multiple_fields{
    field<&LineHeight::Multiple::factor, number>("factor", required)};
const std::vector<json::Field<LineHeight::Absolute>> absolute_fields{
    field<&LineHeight::Absolute::pt, number>("pt", required)};

// Tag keys differ between types: "mode" here, for page sources and for the grid, "kind" for fonts,
// "space" for colours, "policy" for overflow and "op" for comparisons.
const json::TaggedType<LineHeight> line_height{
    "LineHeight",
    "mode",
    {variant<LineHeight, LineHeight::Multiple, multiple_fields>("multiple", "Multiple"),
     variant<LineHeight, LineHeight::Absolute, absolute_fields>("absolute", "Absolute")}};

const std::vector<json::Field<Color::Gray>> gray_fields{field<&Color::Gray::g, number>("g", required)};
const std::vector<json::Field<Color::Rgb>> rgb_fields{field<&Color::Rgb::r, number>("r", required),
                                                      field<&Color::Rgb::g, number>("g", required),
                                                      field<&Color::Rgb::b, number>("b", required)};
const std::vector<json::Field<Color::Cmyk>> cmyk_fields{
    field<&Color::Cmyk::c, number>("c", required), field<&Color::Cmyk::m, number>("m", required),
    field<&Color::Cmyk::y, number>("y", required), field<&Color::Cmyk::k, number>("k", required)};

// Every component of every colour model is required, so a grey needs "space" set to "gray" and a
// "g" such as 0.5.
const json::TaggedType<Color> color{"Color",
                                    "space",
                                    {variant<Color, Color::Gray, gray_fields>("gray", "Gray"),
                                     variant<Color, Color::Rgb, rgb_fields>("rgb", "Rgb"),
                                     variant<Color, Color::Cmyk, cmyk_fields>("cmyk", "Cmyk")}};

const std::vector<json::Field<Overflow::Shrink>> shrink_fields{
    field<&Overflow::Shrink::min_pt, number>("min_pt", required)};

// The Visible policy is spelled "overflow" in the file and named Overflow, not Visible; the tag
// strings are what files hold, so changing a string changes the file format.
const json::TaggedType<Overflow> overflow{
    "Overflow",
    "policy",
    {variant<Overflow, Overflow::Shrink, shrink_fields>("shrink", "Shrink"),
     variant<Overflow, Overflow::Clip, no_fields<Overflow::Clip>>("clip", "Clip"),
     variant<Overflow, Overflow::Visible, no_fields<Overflow::Visible>>("overflow", "Overflow"),
     variant<Overflow, Overflow::Error, no_fields<Overflow::Error>>("error", "Error")}};

// Only the symbology is required; quiet zone, error-correction level and the human-readable flag
// may be left out.
const json::StructType<Barcode> barcode{"Barcode",
                                        {field<&Barcode::symbology, symbology>("symbology", required),
                                         field<&Barcode::quiet_zone, number>("quiet_zone"),
                                         field<&Barcode::ec_level, ec_level>("ec_level"),
                                         field<&Barcode::human_readable, boolean>("human_readable")}};

// One field table per comparison kind whose single operand is a member named value, instantiated
// below for the seven such kinds, Equals to Below, each writing it as "value".
template <class Kind>
const std::vector<json::Field<Kind>> value_fields{field<&Kind::value, text>("value", required)};
const std::vector<json::Field<Comparison::Between>> between_fields{
    field<&Comparison::Between::low, text>("low", required),
    field<&Comparison::Between::high, text>("high", required)};
// Matches keeps its operand under "pattern" rather than "value".
const std::vector<json::Field<Comparison::Matches>> matches_fields{
    field<&Comparison::Matches::pattern, text>("pattern", required)};

// Entries follow the variant's order, as Comparison::labels does, but these strings are the file's
// and differ from the menu words: "not_equals" is "is not" in the editor.
const json::TaggedType<Comparison> comparison{
    "Comparison",
    "op",
    {variant<Comparison, Comparison::Equals, value_fields<Comparison::Equals>>("equals", "Equals"),
     variant<Comparison, Comparison::NotEquals, value_fields<Comparison::NotEquals>>("not_equals", "NotEquals"),
     variant<Comparison, Comparison::Contains, value_fields<Comparison::Contains>>("contains", "Contains"),
     variant<Comparison, Comparison::StartsWith, value_fields<Comparison::StartsWith>>("starts_with", "StartsWith"),
     variant<Comparison, Comparison::EndsWith, value_fields<Comparison::EndsWith>>("ends_with", "EndsWith"),
     variant<Comparison, Comparison::Above, value_fields<Comparison::Above>>("above", "Above"),
     variant<Comparison, Comparison::Below, value_fields<Comparison::Below>>("below", "Below"),
     variant<Comparison, Comparison::Between, between_fields>("between", "Between"),
     variant<Comparison, Comparison::IsEmpty, no_fields<Comparison::IsEmpty>>("is_empty", "IsEmpty"),
     variant<Comparison, Comparison::IsNotEmpty, no_fields<Comparison::IsNotEmpty>>("is_not_empty", "IsNotEmpty"),
     variant<Comparison, Comparison::Matches, matches_fields>("matches", "Matches")}};

// A rule needs both its test and the picture it names.
const json::StructType<ImageRule> image_rule{"ImageRule",
                                             {field<&ImageRule::test, comparison>("test", required),
                                              field<&ImageRule::image, text>("image", required)}};

// Only the folder is required. Column, rules and fallback are left out when empty, so a block
// whose own text names the picture writes no "column" key; rules are read and written with the
// ImageRule table, one object per rule.
const json::StructType<ImageRef> image_ref{"ImageRef",
                                           {field<&ImageRef::folder, path>("folder", required),
                                            field<&ImageRef::fit, image_fit>("fit"),
                                            field<&ImageRef::align_h, h_align>("align_h"),
                                            field<&ImageRef::align_v, v_align>("align_v"),
                                            field<&ImageRef::missing, missing_image>("missing"),
                                            field<&ImageRef::column, text>("column", omitted_when_empty),
                                            field<&ImageRef::rules, image_rule>("rules", omitted_when_empty),
                                            field<&ImageRef::fallback, text>("fallback", omitted_when_empty),
                                            field<&ImageRef::match_case, boolean>("match_case")}};

// Id, rect, text and size are required; every other key may be left out. Keys are written in this
// order, id first.
const json::StructType<Block> block{"Block",
                                    {field<&Block::id, text>("id", required),
                                     field<&Block::rect, rect>("rect", required),
                                     field<&Block::text, text>("text", required),
                                     field<&Block::font, font_ref>("font"),
                                     field<&Block::size_pt, number>("size_pt", required),
                                     field<&Block::line_height, line_height>("line_height"),
                                     field<&Block::letter_spacing, number>("letter_spacing"),
                                     field<&Block::color, color>("color"),
                                     field<&Block::align_h, h_align>("align_h"),
                                     field<&Block::align_v, v_align>("align_v"),
                                     field<&Block::rotation_deg, number>("rotation_deg"),
                                     field<&Block::overflow, overflow>("overflow"),
                                     field<&Block::suppress_empty_lines, boolean>("suppress_empty_lines"),
                                     field<&Block::transform, text_transform>("transform"),
                                     field<&Block::side, side>("side"),
                                     field<&Block::page, u64>("page"),
                                     field<&Block::barcode, barcode>("barcode"),
                                     field<&Block::image, image_ref>("image", omitted_when_empty)}};

// ---- Settings ----

const json::StructType<DataConfig> data_config{"DataConfig",
                                               {field<&DataConfig::csv_path, path>("csv_path"),
                                                field<&DataConfig::has_header, boolean>("has_header"),
                                                field<&DataConfig::delimiter, character>("delimiter"),
                                                field<&DataConfig::encoding, encoding>("encoding"),
                                                field<&DataConfig::range, range>("range"),
                                                field<&DataConfig::filter_nonempty, text>("filter_nonempty"),
                                                field<&DataConfig::copies_column, text>("copies_column")}};

// All four margins are required once a margins object is present.
const json::StructType<Margins> margins{"Margins",
                                        {field<&Margins::top, number>("top", required),
                                         field<&Margins::right, number>("right", required),
                                         field<&Margins::bottom, number>("bottom", required),
                                         field<&Margins::left, number>("left", required)}};

const json::StructType<Gap> gap{
    "Gap", {field<&Gap::x, number>("x", required), field<&Gap::y, number>("y", required)}};

const std::vector<json::Field<GridMode::Pinned>> pinned_fields{
    field<&GridMode::Pinned::cols, u64>("cols", required), field<&GridMode::Pinned::rows, u64>("rows", required)};

// A grid is "auto" with no other key, or "pinned" with both cols and rows.
const json::TaggedType<GridMode> grid_mode{"GridMode",
                                           "mode",
                                           {variant<GridMode, GridMode::Auto, no_fields<GridMode::Auto>>("auto", "Auto"),
                                            variant<GridMode, GridMode::Pinned, pinned_fields>("pinned", "Pinned")}};

// Every flow key may be left out.
const json::StructType<Flow> flow{"Flow",
                                  {field<&Flow::primary, axis>("primary"), field<&Flow::h_dir, h_dir>("h_dir"),
                                   field<&Flow::v_dir, v_dir>("v_dir")}};

const json::StructType<RepeatMode> repeat_mode{"RepeatMode",
                                               {field<&RepeatMode::record, u64>("record", required),
                                                field<&RepeatMode::sheets, u64>("sheets", required)}};

// Only the sheet size is required. The lambda after the fields gives the layout a file's keys are
// read over, so a layout missing any other key takes it from a new layout.
const json::StructType<LayoutConfig> layout_config{
    "LayoutConfig",
    {field<&LayoutConfig::sheet, size>("sheet", required), field<&LayoutConfig::orientation, orientation>("orientation"),
     field<&LayoutConfig::margins, margins>("margins"), field<&LayoutConfig::gap, gap>("gap"),
     field<&LayoutConfig::grid, grid_mode>("grid"), field<&LayoutConfig::flow, flow>("flow"),
     field<&LayoutConfig::align_h, sheet_align>("align_h"), field<&LayoutConfig::align_v, sheet_align>("align_v"),
     field<&LayoutConfig::start_cell, u64>("start_cell"), field<&LayoutConfig::last_sheet, last_sheet>("last_sheet"),
     field<&LayoutConfig::repeat_mode, repeat_mode>("repeat_mode")},
    // A file without "gap" means no gap, though a new project has one.
    [] {
      // Starting from a new layout keeps orientation, margins, grid, flow and the rest at their
      // new-project values.
      LayoutConfig layout;
      layout.gap = Gap{0, 0};
      return layout;
    }};

const json::StructType<CropMarks> crop_marks{"CropMarks",
                                             {field<&CropMarks::length, number>("length", required),
                                              field<&CropMarks::offset, number>("offset", required),
                                              field<&CropMarks::weight, number>("weight", required)}};

// A batch needs its size; "by" may be left out.
const json::StructType<Batch> batch{
    "Batch", {field<&Batch::size, u64>("size", required), field<&Batch::by, batch_by>("by")}};

// Only the output path is required. split_every and batch are left out when empty; a file that
// still has "split_every" reads it as it stands, and turning it into a batch of sheets is
// open_project's work.
const json::StructType<OutputConfig> output_config{
    "OutputConfig",
    {field<&OutputConfig::path, path>("path", required), field<&OutputConfig::crop_marks, crop_marks>("crop_marks"),
     field<&OutputConfig::cut_guides, boolean>("cut_guides"),
     field<&OutputConfig::split_every, u64>("split_every", omitted_when_empty),
     field<&OutputConfig::batch, batch>("batch", omitted_when_empty),
     field<&OutputConfig::deterministic, boolean>("deterministic"), field<&OutputConfig::duplex, duplex>("duplex")}};

// ---- Project ----

const json::StructType<Project> project{
    "Project",
    {field<&Project::schema_version, u32>("schema_version"), field<&Project::template_, template_ref>("template"),
     field<&Project::instance, size>("instance"), field<&Project::bleed, number>("bleed"),
     field<&Project::blocks, block>("blocks"), field<&Project::data, data_config>("data"),
     field<&Project::layout, layout_config>("layout", required), field<&Project::output, output_config>("output"),
     field<&Project::display_unit, unit>("display_unit")},
    // A file leaves out what it does not set: no instance size and no bleed,
    // though a new project has both.
    [] {
      // Starting from a new Project keeps the schema version at 1 when its key is missing, and
      // blocks, data, output and display unit at their new values.
      Project p;
      // With no "instance" key the instance reads as absent, not as 288 by 144.
      p.instance.reset();
      // Likewise a file with no "bleed" key reads as 0, not 9.
      p.bleed = 0;
      return p;
    }};

}  // namespace

// Writes the whole project through the project table into one writer and takes its text only when
// every field was written; on a failure the partial text goes with the writer.
Result<std::string> Project::serialize() const {
  json::Writer w;
  if (Status s = json::write_value(w, project, *this); !s) return std::move(s).error();
  return w.take();
}

// Reads one project object, then checks r.end(), so text left after that object makes the read
// fail even when the object itself was complete.
Result<Project> Project::deserialize(std::string_view text) {
  json::Reader r(text);
  Project p;
  if (Status s = json::read_value(r, project, p); !s) return std::move(s).error();
  if (Status s = r.end(); !s) return std::move(s).error();
  return p;
}

}  // namespace corvane
