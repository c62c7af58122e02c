/*
 * Switches a comparison from one kind to another while keeping what the user typed. first_operand
 * pulls the first text out of whichever kind is held. with_label rebuilds the comparison under a
 * new label around that text, and with_value puts in a new text under the current label. Between
 * keeps its upper bound through both changes.
 */
#include "core/model/model.hpp"

namespace corvane {

std::string_view Comparison::first_operand() const {
  return std::visit(
      [](const auto& k) -> std::string_view {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, Comparison::Between>) {
          return k.low;
        } else if constexpr (std::is_same_v<K, Comparison::Matches>) {
          return k.pattern;
        } else if constexpr (requires { k.value; }) {
          return k.value;
        } else {
          return {};
        }
      },
      kind);
}

Comparison Comparison::with_label(std::string_view label) const {
  std::string operand(first_operand());
  if (label == "is not") return {NotEquals{std::move(operand)}};
  if (label == "contains") return {Contains{std::move(operand)}};
  if (label == "starts with") return {StartsWith{std::move(operand)}};
  if (label == "ends with") return {EndsWith{std::move(operand)}};
  if (label == "is above") return {Above{std::move(operand)}};
  if (label == "is below") return {Below{std::move(operand)}};
  if (label == "matches") return {Matches{std::move(operand)}};
  if (label == "is empty") return {IsEmpty{}};
  if (label == "is not empty") return {IsNotEmpty{}};
  if (label == "is between") {
    const auto* between = std::get_if<Between>(&kind);
    // Switching to "is between" from another kind starts with an empty upper bound. Switching from
    // Between keeps the old one.
    return {Between{std::move(operand), between ? between->high : std::string()}};
  }
  // Any label not matched above gives Equals.
  return {Equals{std::move(operand)}};
}

Comparison Comparison::with_value(std::string value) const {
  if (const auto* between = std::get_if<Between>(&kind)) return {Between{std::move(value), between->high}};
  if (std::holds_alternative<IsEmpty>(kind) || std::holds_alternative<IsNotEmpty>(kind)) return *this;
  // Wraps the new value in an Equals, then relabels it to the current kind. with_label takes its
  // operand from that Equals, so the value moves into the right member.
  return Comparison{Equals{std::move(value)}}.with_label(label());
}

}  // namespace corvane
