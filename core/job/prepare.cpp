// What the job builds and checks before its passes run: the fallback font,
// the prepared blocks with their fonts, the placeholder check and the bleed
// warnings.
#include "core/job/prepare.hpp"

#include <cmath>
#include <map>

#include "core/format.hpp"

namespace corvane::job {

namespace {

// A family reference loads that family's regular upright style, and a file reference loads the
// face at its index in that file. A failure comes back as the Result's error for the caller to
// pass on.
Result<SharedFont> block_font(const FontRef& ref, FontDb& fonts) {
  if (const auto* family = std::get_if<FontRef::Family>(&ref.kind)) {
    return fonts.load_family_styled(family->name, false, false);
  }
  const auto& file = std::get<FontRef::File>(ref.kind);
  return fonts.load_file(file.path, file.index);
}

// The separator goes only between parts, so {"a", "b"} with ", " gives "a, b" and an empty vector
// gives an empty string.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

void check_gap(double bleed, std::uint64_t cells, double gap, std::string_view direction, Warnings& warnings) {
  // A single cell in that direction has no neighbour, so there is nothing to overlap. The
  // tolerance keeps an exact fit quiet: a bleed of 3 with a gap of 6 gives 6 > 6.01, which is
  // false, while a gap of 5 gives 6 > 5.01 and warns.
  if (cells > 1 && bleed * 2 > gap + tolerance) {
    warnings.push(Warning{Warning::Other{fmt::format(
        "bleed of {:.1} pt is more than half the {} gap of {:.1} pt, so neighbouring artwork will overlap",
        {bleed, direction, gap})}});
  }
}

struct NamedNumber {
  std::string_view name;
  double value;
};

// Gray yields one component, RGB three and CMYK four, each in channel order.
std::vector<double> components(const Color& color) {
  if (const auto* gray = std::get_if<Color::Gray>(&color.kind)) return {gray->g};
  if (const auto* rgb = std::get_if<Color::Rgb>(&color.kind)) return {rgb->r, rgb->g, rgb->b};
  const auto& cmyk = std::get<Color::Cmyk>(color.kind);
  return {cmyk.c, cmyk.m, cmyk.y, cmyk.k};
}

// The line pitch in points.
double leading(const Block& block) {
  // A multiple scales with the font size, so a factor of 1.2 at 10 pt gives 12 pt. An absolute
  // height is used as given.
  if (const auto* multiple = std::get_if<LineHeight::Multiple>(&block.line_height.kind)) {
    return multiple->factor * block.size_pt;
  }
  return std::get<LineHeight::Absolute>(block.line_height.kind).pt;
}

// The block's first number too large to be written, with its name.
std::optional<NamedNumber> unwritable_number(const Block& block) {
  // The list order decides which number is reported. With a width of 2,000,000 and a font size of
  // 3,000,000, the width is named.
  std::vector<NamedNumber> numbers = {{"x", block.rect.x},
                                      {"y", block.rect.y},
                                      {"width", block.rect.width},
                                      {"height", block.rect.height},
                                      {"font size", block.size_pt},
                                      {"line height", leading(block)},
                                      {"letter spacing", block.letter_spacing}};
  for (double component : components(block.color)) numbers.push_back({"colour component", component});
  for (const NamedNumber& number : numbers) {
    // fabs catches large negatives too, so an x of -1,500,000 is refused like +1,500,000.
    if (std::fabs(number.value) > max_block_length) return number;
  }
  return std::nullopt;
}

// The faces of a shaper in their places, fallbacks marked.
using Faces = std::pair<std::vector<const Font*>, std::vector<std::size_t>>;

// Faces are compared by font pointer identity together with the fallback positions. Two shapers
// match only when they hold the very same font objects in the same places.
Faces faces_of(const Shaper& shaper) {
  Faces faces{{}, shaper.fallbacks};
  for (const SharedFont& font : shaper.fonts) faces.first.push_back(font.get());
  return faces;
}

}  // namespace

void share_shaper_tables(std::span<PreparedBlock> blocks) {
  std::map<Faces, std::size_t> first_with_faces;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    // try_emplace keeps the first index for a given set of faces. If blocks 0 and 2 share faces,
    // block 2 takes block 0's tables and block 0 keeps its own.
    const auto [same_faces, first] = first_with_faces.try_emplace(faces_of(blocks[b].shaper), b);
    if (!first) blocks[b].shaper.share_tables(blocks[same_faces->second].shaper);
  }
}

std::optional<SharedFont> fallback_font(FontDb& fonts) {
  // Families are tried in this order, each in regular upright style, so the first one that loads
  // wins.
  for (std::string_view family : {"Helvetica", "Arial", "DejaVu Sans", "Liberation Sans"}) {
    if (auto font = fonts.load_family_styled(family, false, false)) return *font;
  }
  return std::nullopt;
}

// A style that names no family is looked up through the block's family name
// but registered under the family of the face that name found, which is where
// fitting looks for it: "Helvetica" may well have found Liberation Sans.
void register_span_fonts(Shaper& shaper, const Block& block, const Template& parsed, FontDb& fonts) {
  // This is null when the block names a font file, not a family.
  const auto* block_family = std::get_if<FontRef::Family>(&block.font.kind);
  const std::string& block_face_family = shaper.fonts[shaper.primary]->family;
  for (const SpanStyle& style : parsed.effective_styles()) {
    // A style's own family takes precedence over the block's family. A style with no family in a
    // file-font block has nothing to look up and is skipped.
    const std::string* family = style.family ? &*style.family : block_family ? &block_family->name : nullptr;
    if (!family) continue;
    const bool bold = style.bold.value_or(false);
    const bool italic = style.italic.value_or(false);
    auto face = fonts.load_family_styled(*family, bold, italic);
    // A styled face that fails to load is not added, so the shaper simply lacks that style.
    if (face) shaper.add(style.family ? *family : block_face_family, bold, italic, *face);
  }
}

Result<std::vector<PreparedBlock>> prepare_blocks(const Project& project, const Dataset& dataset,
                                                  const std::optional<SharedFont>& fallback, FontDb& fonts,
                                                  Warnings& warnings, std::stop_token stop) {
  std::vector<PreparedBlock> prepared;
  prepared.reserve(project.blocks.size());
  for (const Block& block : project.blocks) {
    // Cancellation is checked before each block, and the blocks prepared so far are dropped with
    // the error.
    if (stop.stop_requested()) return Error{Error::Cancelled{}};
    // A skipped block is not an error, so the result may hold fewer blocks than the project. Each
    // kept block points into project.blocks, which must outlive it.
    if (const auto number = unwritable_number(block)) {
      warnings.push(Warning{Warning::Other{fmt::format(
          "block {}: its {} of {} is too large to write into a PDF (the most is {}); the block is left out",
          {block.id, number->name, number->value, max_block_length})}});
      continue;
    }
    Result<SharedFont> font = block_font(block.font, fonts);
    if (!font) return std::move(font).error();
    std::vector<SharedFont> fallbacks;
    // Fallback fonts are compared by key so that a block already in the fallback face does not
    // carry it twice.
    if (fallback && (*fallback)->key != (*font)->key) fallbacks.push_back(*fallback);
    Template parsed = text::parse(block.text);
    Shaper shaper(*font, std::move(fallbacks));
    register_span_fonts(shaper, block, parsed, fonts);
    FieldColumns columns = parsed.columns(dataset);
    prepared.push_back(PreparedBlock{std::move(parsed), std::move(shaper), &block, std::move(columns)});
  }
  // Sharing runs once every block is built, so each block is compared with all the earlier ones.
  share_shaper_tables(prepared);
  return prepared;
}

Status check_placeholders(std::span<const PreparedBlock> blocks, const Dataset& dataset, bool allow_missing,
                          Warnings& warnings) {
  std::vector<std::string> entries;
  for (const PreparedBlock& block : blocks) {
    std::vector<std::string> missing;
    for (const std::string& name : block.template_.fields()) {
      // Every missing field is warned about whether or not missing fields are allowed. Allowing
      // them only suppresses the error.
      if (dataset.has_column(name)) continue;
      warnings.push(Warning{Warning::MissingColumn{block.block->id, name}});
      missing.push_back(name);
    }
    if (missing.empty() || allow_missing) continue;
    // Each entry reads like "logo -> name, city".
    entries.push_back(block.block->id + " -> " + joined(missing, ", "));
  }
  if (entries.empty()) return {};
  // Each entry names its block up to its first arrow, as the message reads it.
  std::vector<std::string> names;
  // Taking the text up to the arrow turns "logo -> name, city" back into "logo" for the short list
  // of block names.
  for (const std::string& entry : entries) names.push_back(entry.substr(0, entry.find(" -> ")));
  return Error{Error::MissingColumns{joined(names, ", "), joined(entries, "; ")}};
}

void check_bleed(const Project& project, std::uint64_t columns, std::uint64_t rows,
                 std::optional<double> template_bleed_margin, Warnings& warnings) {
  const double bleed = project.bleed;
  // The negated test also returns on zero, negative or NaN bleed.
  if (!(bleed > 0)) return;
  check_gap(bleed, columns, project.layout.gap.x, "horizontal", warnings);
  check_gap(bleed, rows, project.layout.gap.y, "vertical", warnings);
  // The trim-box check runs independently of the gap checks and only when the template reports a
  // margin.
  if (template_bleed_margin && bleed > *template_bleed_margin + tolerance) {
    warnings.push(Warning{Warning::Other{fmt::format(
        "asked for {:.1} pt of bleed but the template page only has {:.1} pt of artwork outside its trim box",
        {bleed, *template_bleed_margin})}});
  }
}

}  // namespace corvane::job
