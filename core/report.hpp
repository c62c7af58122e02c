// Warnings: problems that do not stop a job, and the collector that keeps a
// limited number of each kind.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

struct Warning {
  struct FieldCount { std::uint64_t record; std::uint64_t expected; std::uint64_t found; bool operator==(const FieldCount&) const = default; };
  struct Undecodable { std::string file; std::uint64_t count; bool operator==(const Undecodable&) const = default; };
  struct DuplicateColumn { std::string column; std::string new_name; bool operator==(const DuplicateColumn&) const = default; };
  struct BadCopies { std::uint64_t record; std::string value; bool operator==(const BadCopies&) const = default; };
  struct MissingColumn { std::string block; std::string field; bool operator==(const MissingColumn&) const = default; };
  struct Shrunk { std::string block; std::uint64_t record; double from_pt; double to_pt; bool operator==(const Shrunk&) const = default; };
  struct Clipped { std::string block; std::uint64_t record; std::uint64_t lines; bool operator==(const Clipped&) const = default; };
  struct Overflows { std::string block; std::uint64_t record; bool operator==(const Overflows&) const = default; };
  struct MissingGlyph { std::string block; std::string text; char32_t ch; bool operator==(const MissingGlyph&) const = default; };
  struct TemplateIssue { std::string message; bool operator==(const TemplateIssue&) const = default; };
  struct Other { std::string message; bool operator==(const Other&) const = default; };

  using Kind = std::variant<FieldCount, Undecodable, DuplicateColumn, BadCopies, MissingColumn, Shrunk, Clipped,
                            Overflows, MissingGlyph, TemplateIssue, Other>;
  Kind kind;

  std::string text() const;
  bool operator==(const Warning&) const = default;
};

// Keeps at most `cap` warnings of each kind; a warning equal to one already
// kept, or beyond the cap, is only counted in `suppressed`.
struct Warnings {
  std::vector<Warning> items;
  std::uint64_t suppressed = 0;
  std::uint64_t cap = 20;

  void push(Warning warning);
  std::vector<std::string> texts() const;
};

}  // namespace corvane
