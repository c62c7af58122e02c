/*
 * Restyles a selection in three steps: `apply` splits the block text into pieces with
 * inline_edit::pieces, turns the source range into a range of piece indices, runs the edit on
 * those pieces' styles and writes the markup again with inline_edit::to_markup. It then parses the
 * new text once more to find where the same pieces now start and end. The factory functions only
 * build the StyleEdit closures that `apply` runs. `restyle_selection` runs `apply` on the live
 * block, commits the result as one step and moves both the source selection and the in-place
 * editor's piece indices onto the result.
 */
#include "gui/app/restyle.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "gui/app/app.hpp"
#include "gui/inline_edit.hpp"

namespace corvane {

namespace restyle {

namespace {

// The number of pieces that start before source position `at`: the pieces
// are in source order and do not overlap.
std::size_t shown_index(const std::vector<EditPiece>& pieces, std::size_t at) {
  // Example: pieces starting at 0, 4 and 9 with `at` = 5 give 2, so piece 1 counts as before a
  // selection that starts inside it.
  return std::size_t(std::ranges::count_if(pieces, [&](const EditPiece& p) { return p.src_start < at; }));
}

}  // namespace

std::optional<Restyled> apply(std::string_view text, std::size_t a, std::size_t b, const StyleEdit& edit) {
  const std::vector<EditPiece> pieces = inline_edit::pieces(text);
  const std::size_t first = shown_index(pieces, a);
  const std::size_t last = shown_index(pieces, b);
  // With pieces at 0, 4, 9 and the range [5, 9), both indices are 2: no piece starts inside the
  // range, so nothing is restyled.
  if (first >= last) return std::nullopt;

  std::vector<SpanStyle> styles;
  styles.reserve(pieces.size());
  for (const EditPiece& piece : pieces) styles.push_back(piece.style);
  for (std::size_t i = first; i < std::min(last, styles.size()); ++i) edit(styles[i]);

  Restyled result;
  result.text = inline_edit::to_markup(pieces, styles, text);
  result.first = first;
  result.last = last;
  // Restyling keeps the shown characters, so the new pieces line up with the old.
  const std::vector<EditPiece> after = inline_edit::pieces(result.text);
  result.start = after[first].src_start;
  result.end = std::max(result.start, after[last - 1].src_end);
  return result;
}

StyleEdit toggle(char tag, bool was_selected) {
  // Turning off writes an unset value rather than false, so the piece falls back to the block's
  // own style.
  const std::optional<bool> value = was_selected ? std::nullopt : std::optional<bool>(true);
  return [tag, value](SpanStyle& style) {
    switch (tag) {
      case 'b': style.bold = value; break;
      case 'i': style.italic = value; break;
      case 'u': style.underline = value; break;
      default: break;
    }
  };
}

StyleEdit clear() {
  return [](SpanStyle& style) { style = SpanStyle{}; };
}

StyleEdit reset_size_and_colour() {
  return [](SpanStyle& style) {
    style.size.reset();
    style.color.reset();
  };
}

StyleEdit set_size(double points) {
  // A set size is always absolute points, so it replaces any relative factor the piece had.
  return [points](SpanStyle& style) { style.size = SpanSize{SpanSize::Points{points}}; };
}

StyleEdit set_colour(const Color& colour) {
  return [colour](SpanStyle& style) { style.color = colour; };
}

StyleEdit set_family(std::optional<std::string> family) {
  return [family = std::move(family)](SpanStyle& style) { style.family = family; };
}

// Example: a relative factor of 1.5 in a 12 pt block shows 18.
double shown_size(const std::optional<SpanSize>& size, double block_size_pt) {
  if (!size) return block_size_pt;
  if (const auto* points = std::get_if<SpanSize::Points>(&size->kind)) return points->pt;
  return std::get<SpanSize::Relative>(size->kind).factor * block_size_pt;
}

}  // namespace restyle

namespace app {

bool restyle_selection(App& app, std::size_t index, const StyleEdit& edit) {
  const auto& selection = app.text_selection;
  // A missing selection and an empty or reversed one get the same status message.
  if (!selection || selection->second <= selection->first) {
    app.status = "select some text first";
    return false;
  }
  // A block index that is gone fails quietly, without a status message.
  if (index >= app.doc.project.blocks.size()) return false;
  const Block& block = app.doc.project.blocks[index];
  auto restyled = restyle::apply(block.text, selection->first, selection->second, edit);
  // The length check runs on the restyled text, since added tags make it longer than the original.
  if (!restyled || app.refuses_text(block.id, restyled->text.size())) return false;

  app.commit([&](Project& p) { p.blocks[index].text = std::move(restyled->text); });
  app.text_selection = std::pair{restyled->start, restyled->end};
  app.text_cursor = restyled->end;
  // Only an in-place editor on this same block is moved; its anchor and caret count pieces, not
  // source bytes.
  if (app.inline_edit && app.inline_edit->block == index) {
    // The in-place editor keeps the restyled stretch selected.
    app.inline_edit->anchor = restyled->first;
    app.inline_edit->caret = restyled->last;
  }
  app.derived_revision.reset();
  return true;
}

}  // namespace app

}  // namespace corvane
