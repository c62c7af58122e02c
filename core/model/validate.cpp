/*
 * Checks a project's geometry and settings and returns the first problem found as an error
 * message. `validate` runs the sheet check, then the instance check, then each block in order,
 * then the data range and split setting. Each check returns a message or nothing, and later checks
 * run only while nothing has been found.
 */
#include "core/format.hpp"
#include "core/model/model.hpp"

namespace corvane {

namespace {

// NaN is never above 0 and never below 0, so it passes the sign checks.
bool not_positive(double v) { return !(v > 0); }
bool negative(double v) { return v < 0; }

std::optional<std::string> check_sheet(const Project& p) {
  // Uses the oriented sheet, so margins are compared with the sides as placed: a 612×792 sheet in
  // landscape checks left + right against 792.
  const Size sheet = p.layout.oriented_sheet();
  const Margins& m = p.layout.margins;
  if (not_positive(sheet.height) || not_positive(sheet.width)) return "sheet width and height must be positive";
  if (negative(p.bleed)) return "bleed cannot be negative";
  if (negative(p.layout.gap.x) || negative(p.layout.gap.y)) return "gap cannot be negative";
  if (negative(m.top) || negative(m.right) || negative(m.bottom) || negative(m.left)) {
    return "margins cannot be negative";
  }
  // Margins that exactly fill the side are refused as well, since `>=` is used: 306 + 306 on a 612
  // pt width fails.
  if (m.left + m.right >= sheet.width) {
    return fmt::format("left + right margins ({:.1} pt) exceed the sheet width ({:.1} pt)",
                       {m.left + m.right, sheet.width});
  }
  if (m.top + m.bottom >= sheet.height) {
    return fmt::format("top + bottom margins ({:.1} pt) exceed the sheet height ({:.1} pt)",
                       {m.top + m.bottom, sheet.height});
  }
  return std::nullopt;
}

std::optional<std::string> check_instance(const Project& p) {
  // An instance size is required only when there is no template; when present it is checked either
  // way.
  if (!p.template_ && !p.instance) return "blank-template mode requires an explicit instance size";
  if (p.instance && (not_positive(p.instance->width) || not_positive(p.instance->height))) {
    return "instance width and height must be positive";
  }
  return std::nullopt;
}

std::optional<std::string> check_block(const Block& b) {
  if (not_positive(b.size_pt)) return fmt::format("block {}: font size must be positive", {b.id});
  if (not_positive(b.rect.width) || not_positive(b.rect.height)) {
    return fmt::format("block {}: width and height must be positive", {b.id});
  }
  if (const auto* shrink = std::get_if<Overflow::Shrink>(&b.overflow.kind)) {
    // The negated conjunction also refuses a NaN minimum: with a 10 pt font, a minimum of 4 passes
    // and 12 fails.
    if (!(shrink->min_pt > 0 && shrink->min_pt <= b.size_pt)) {
      return fmt::format("block {}: shrink minimum ({} pt) must be positive and no larger than the font size ({} pt)",
                         {b.id, shrink->min_pt, b.size_pt});
    }
  }
  if (b.text.size() > model::max_block_text) return model::text_too_long(b.id, b.text.size());
  return std::nullopt;
}

std::optional<std::string> check_settings(const Project& p) {
  // A range of 3-3 is one record and passes; 0-5 fails because rows count from 1.
  if (const auto& range = p.data.range; range && (range->first == 0 || range->first > range->last)) {
    return fmt::format("record range {}-{} is not a valid 1-based inclusive range", {range->first, range->last});
  }
  // An absent value does not compare equal to 0, so only an explicit zero is refused.
  if (p.output.split_every == std::uint64_t(0)) return "--split-every must be at least 1";
  return std::nullopt;
}

}  // namespace

std::string model::text_too_long(std::string_view block_id, std::uint64_t bytes) {
  return fmt::format("block {}: its text of {} bytes is longer than the {} bytes a block may hold",
                     {block_id, bytes, std::uint64_t(model::max_block_text)});
}

Status Project::validate() const {
  auto problem = check_sheet(*this);
  if (!problem) problem = check_instance(*this);
  // The loop stops at the first failing block, so only that block is reported.
  for (const Block& block : blocks) {
    if (problem) break;
    problem = check_block(block);
  }
  if (!problem) problem = check_settings(*this);
  if (problem) return Error::message(std::move(*problem));
  return {};
}

}  // namespace corvane
