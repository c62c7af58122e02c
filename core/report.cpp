/*
 * Turns each warning kind into its message text and keeps a bounded, duplicate-free list of
 * warnings. `Warning::text` picks the `text_of` overload that matches the variant's current kind,
 * then escapes control characters in the result. `Warnings::push` decides which warnings are kept,
 * and `texts` renders only those kept warnings, in the order they were pushed.
 */
#include "core/report.hpp"

#include <algorithm>

#include "core/format.hpp"

namespace corvane {

namespace {

using W = Warning;

std::string text_of(const W::FieldCount& w) {
  return fmt::format("record {}: expected {} field(s), found {}; missing fields are empty and extra fields were dropped",
                     {w.record, w.expected, w.found});
}
std::string text_of(const W::Undecodable& w) {
  return fmt::format("{}: {} byte sequence(s) were not valid in the detected encoding and became U+FFFD",
                     {w.file, w.count});
}
std::string text_of(const W::DuplicateColumn& w) {
  return fmt::format("duplicate column {:?} was renamed to {:?}", {w.column, w.new_name});
}
std::string text_of(const W::BadCopies& w) {
  return fmt::format("record {}: copies value {:?} is not a positive integer; using 1", {w.record, w.value});
}
std::string text_of(const W::MissingColumn& w) {
  return fmt::format("block {}: placeholder {{{}}} names a column the CSV does not have; it renders as empty",
                     {w.block, w.field});
}
std::string text_of(const W::Shrunk& w) {
  return fmt::format("block {} on record {}: shrunk from {:.2} pt to {:.2} pt to fit",
                     {w.block, w.record, w.from_pt, w.to_pt});
}
std::string text_of(const W::Clipped& w) {
  return fmt::format("block {} on record {}: {} line(s) clipped", {w.block, w.record, w.lines});
}
std::string text_of(const W::Overflows& w) {
  return fmt::format("block {} on record {}: text overflows the block bounds", {w.block, w.record});
}
std::string text_of(const W::MissingGlyph& w) {
  return fmt::format("block {}: no glyph for U+{:04X} ({:?}); rendered as '?'", {w.block, w.ch, w.text});
}
std::string text_of(const W::TemplateIssue& w) { return fmt::format("template: {}", {w.message}); }
std::string text_of(const W::Other& w) { return w.message; }

}  // namespace

// The generic lambda resolves to the `text_of` overload for whichever alternative `kind` holds, so
// each variant alternative needs its own overload.
std::string Warning::text() const {
  // Escaped as error texts are (Error::text).
  return fmt::escape_controls(std::visit([](const auto& w) { return text_of(w); }, kind));
}

void Warnings::push(Warning warning) {
  // Both scans are linear, so each push costs time in proportion to the warnings already kept.
  const bool seen = std::find(items.begin(), items.end(), warning) != items.end();
  // Kinds are compared by variant index, so the cap counts warnings of one alternative regardless
  // of their fields.
  const auto same_kind = std::count_if(items.begin(), items.end(),
                                       [&](const Warning& kept) { return kept.kind.index() == warning.kind.index(); });
  // A duplicate is counted as suppressed even while its kind is under the cap, and a cap of 0
  // suppresses every warning.
  if (seen || std::uint64_t(same_kind) >= cap) {
    ++suppressed;
    return;
  }
  items.push_back(std::move(warning));
}

std::vector<std::string> Warnings::texts() const {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const Warning& w : items) out.push_back(w.text());
  return out;
}

}  // namespace corvane
