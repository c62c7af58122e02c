// JSON for the project file: a lexer that knows where it stands, one reader
// for the struct, tagged and enumeration forms driven by per-type key tables,
// and the two-space writer. Messages name the line and column where reading
// stopped, so a user can find the fault in a file edited by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.hpp"

namespace corvane::json {

// A number as written: an integer literal keeps its exact value.
struct Number {
  enum class Kind { Unsigned, Negative, Float };
  Kind kind = Kind::Float;
  std::uint64_t magnitude = 0;  // of an Unsigned or Negative literal
  double value = 0;             // what the literal reads as, for every kind
};

// Reads JSON text. Every failure is an Error whose text ends with
// " at line {} column {}".
class Reader {
public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The next byte after white space, or -1 at the end of the text.
  int peek();
  // As peek, but the end of the text is a failure: a value was expected.
  Result<int> peek_value();
  void bump() { ++pos_; }
  std::size_t offset() const { return pos_; }
  void seek(std::size_t offset) { pos_ = offset; }

  // A failure at the last byte read, or at the byte about to be read.
  Error fail(std::string_view message) const;
  Error fail_ahead(std::string_view message) const;

  // The value at the current byte has the wrong kind: reads what it can of
  // it to name it ("string \"x\"", "sequence").
  Error invalid_type(std::string_view expected);

  Status read_null();
  Result<bool> read_bool();
  Result<Number> read_number();
  // With `out` null the string is only checked for well-formed escapes.
  Status read_string(std::string* out);
  // Skips one well-formed value. Unlimited, it keeps its own list of open
  // brackets and so skips any depth without recursion.
  Status skip_value(bool depth_limited);

  // Opens the '[' or '{' at the current byte, within the nesting limit.
  Status enter();
  void leave() { --depth_; }
  // Inside an array: whether another element follows; consumes the comma
  // before it but not the closing bracket.
  Result<bool> next_element(bool& first);
  // Inside an object: whether another key follows; reads it into `key`
  // (only checks it when `key` is null).
  Result<bool> next_key(bool& first, std::string* key);
  Status colon();
  // After the last element a fixed-length array form takes: its ']'.
  Status close_array();
  // Only white space may follow the document.
  Status end();

private:
  Status scan_number();
  Status read_ident(std::string_view word);
  Status read_escape(std::string* out);
  Result<char32_t> read_hex4();
  Status skip_scalar();

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

// Writes JSON text in the two-space layout. Values that JSON cannot hold
// (NaN, infinity, text that is not UTF-8) are refused with the key path.
class Writer {
public:
  void begin_object() { begin('{'); }
  void begin_array() { begin('['); }
  void end_object() { end('}'); }
  void end_array() { end(']'); }
  // The separator, indentation and "key": before a member's value.
  void key(std::string_view key);
  // The separator and indentation before an array element.
  void element();

  void null() { out_ += "null"; }
  void boolean(bool value) { out_ += value ? "true" : "false"; }
  void integer(std::uint64_t value);
  Status number(double value);
  Status text(std::string_view value);
  Status path(std::string_view value);

  std::string take() { return std::move(out_); }

private:
  struct Level {
    bool array;
    std::string_view key;
    std::size_t index;
  };
  void begin(char bracket);
  void end(char bracket);
  void newline_and_indent();
  void append_string(std::string_view value);
  std::string where() const;

  std::string out_;
  std::vector<Level> levels_;
  bool first_ = true;
};

// ---- Key tables ----

enum class Presence {
  Defaulted,         // absent: the field keeps its initial value
  Required,          // absent: "missing field"
  OmittedWhenEmpty,  // as Defaulted, and left out when none or empty
};

template <class S>
struct Field {
  std::string_view key;
  Presence presence;
  Status (*read)(Reader&, S&);
  Status (*write)(Writer&, const S&);
  bool (*empty)(const S&);
};

// A struct: "struct {name}" is expected when its value is neither an object
// nor an array.
template <class S>
struct StructType {
  std::string_view name;
  std::vector<Field<S>> fields;
  // The value a key that is absent leaves in place; value-initialised when null.
  S (*initial)() = nullptr;
};

// A tagged value read whole: the variant its tag named and where each of its
// other values stands, read again once the variant's keys are known.
struct Tagged {
  std::size_t variant = 0;
  bool array_form = false;
  std::vector<std::pair<std::string, std::size_t>> members;  // key (empty in array form), offset of the value
  std::size_t end = 0;                                       // offset just past the tagged value
};

template <class T>
struct Variant {
  std::string_view tag;   // the string that names it in the file
  std::string_view name;  // its name in messages
  Status (*read)(Reader&, const Tagged&, std::string_view owner, std::string_view name, T&);
  Status (*write)(Writer&, const T&);
  bool (*holds)(const T&);
};

// A tagged type: an object whose `tag_key` member names the variant, next to
// the variant's own keys, or an array of the tag and the variant's values.
template <class T>
struct TaggedType {
  std::string_view name;
  std::string_view tag_key;
  std::vector<Variant<T>> variants;
};

// An enumeration written as one of `names`, in the order of its values.
template <class E>
struct EnumType {
  std::vector<std::string_view> names;
};

// Scalar kinds; `expected` is the text naming them in messages.
struct NumberKind {};
struct IntegerKind {
  std::string_view expected;
  std::uint64_t max;
};
struct BoolKind {};
struct TextKind {
  std::string_view expected;
  bool is_path;
};
struct CharKind {};

inline constexpr NumberKind number{};
inline constexpr IntegerKind u64{"u64", UINT64_MAX};
inline constexpr IntegerKind u32{"u32", UINT32_MAX};
inline constexpr BoolKind boolean{};
inline constexpr TextKind text{"a string", false};
inline constexpr TextKind path{"path string", true};
inline constexpr CharKind character{};

Status read_value(Reader& r, NumberKind, double& out);
Status read_value(Reader& r, const IntegerKind& kind, std::uint64_t& out);
Status read_value(Reader& r, const IntegerKind& kind, std::uint32_t& out);
Status read_value(Reader& r, BoolKind, bool& out);
Status read_value(Reader& r, const TextKind& kind, std::string& out);
Status read_value(Reader& r, CharKind, char32_t& out);

Status write_value(Writer& w, NumberKind, double value);
Status write_value(Writer& w, const IntegerKind&, std::uint64_t value);
Status write_value(Writer& w, BoolKind, bool value);
Status write_value(Writer& w, const TextKind& kind, const std::string& value);
Status write_value(Writer& w, CharKind, char32_t value);

// The building blocks of the generic forms, shared by every type.
Result<std::size_t> read_enum(Reader& r, std::span<const std::string_view> names);
// Reads a tagged value whole; the nesting level it opened stays open until
// the caller has read the variant's members and leaves it.
Result<Tagged> read_tagged(Reader& r, std::string_view type, std::string_view tag_key,
                           std::span<const std::string_view> tags);
Error missing_field(const Reader& r, std::string_view key);
Error duplicate_field(const Reader& r, std::string_view key);
Error invalid_length(const Reader& r, std::size_t length, std::string_view expected);
std::string struct_text(std::string_view name);
std::string struct_length_text(std::string_view name, std::size_t count);
std::string variant_length_text(std::string_view owner, std::string_view name, std::size_t count);
std::string sequence_length_text(std::size_t count);

template <class T>
bool is_empty(const T& value) {
  if constexpr (requires { value.has_value(); }) {
    return !value.has_value();
  } else if constexpr (requires { value.empty(); }) {
    return value.empty();
  } else {
    return false;
  }
}

template <class M>
struct MemberOf;
template <class S, class M>
struct MemberOf<M S::*> {
  using Owner = S;
};

// One row of a key table: the member, the kind of its value and its key.
template <auto member, const auto& kind>
Field<typename MemberOf<decltype(member)>::Owner> field(std::string_view key,
                                                       Presence presence = Presence::Defaulted) {
  using S = typename MemberOf<decltype(member)>::Owner;
  return {key, presence, [](Reader& r, S& s) { return read_value(r, kind, s.*member); },
          [](Writer& w, const S& s) { return write_value(w, kind, s.*member); },
          [](const S& s) { return is_empty(s.*member); }};
}

// ---- Generic reading ----

template <class S>
const Field<S>* find_field(const std::vector<Field<S>>& fields, std::string_view key) {
  for (const Field<S>& f : fields) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

template <class S>
Status check_required(const Reader& r, const std::vector<Field<S>>& fields, const std::vector<bool>& seen) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && fields[i].presence == Presence::Required) return missing_field(r, fields[i].key);
  }
  return {};
}

template <class S>
Status read_struct_object(Reader& r, const std::vector<Field<S>>& fields, S& value) {
  std::vector<bool> seen(fields.size());
  std::string key;
  for (bool first = true;;) {
    const auto more = r.next_key(first, &key);
    if (!more) return more.error();
    if (!*more) break;
    const Field<S>* f = find_field(fields, key);
    if (f && seen[std::size_t(f - fields.data())]) return duplicate_field(r, key);
    if (Status s = r.colon(); !s) return s;
    if (!f) {
      if (Status s = r.skip_value(false); !s) return s;
      continue;
    }
    seen[std::size_t(f - fields.data())] = true;
    if (Status s = f->read(r, value); !s) return s;
  }
  r.bump();
  return check_required(r, fields, seen);
}

template <class S>
Status read_struct_array(Reader& r, const StructType<S>& type, S& value) {
  bool first = true;
  for (std::size_t i = 0; i < type.fields.size(); ++i) {
    const auto more = r.next_element(first);
    if (!more) return more.error();
    if (*more) {
      if (Status s = type.fields[i].read(r, value); !s) return s;
    } else if (type.fields[i].presence == Presence::Required) {
      return invalid_length(r, i, struct_length_text(type.name, type.fields.size()));
    }
  }
  return r.close_array();
}

template <class S>
Status read_value(Reader& r, const StructType<S>& type, S& out) {
  const auto c = r.peek_value();
  if (!c) return c.error();
  if (*c != '{' && *c != '[') return r.invalid_type(struct_text(type.name));
  if (Status s = r.enter(); !s) return s;
  S value = type.initial ? type.initial() : S{};
  Status s = *c == '{' ? read_struct_object(r, type.fields, value) : read_struct_array(r, type, value);
  if (!s) return s;
  r.leave();
  out = std::move(value);
  return {};
}

// The members of a tagged value other than its tag, read from where they
// were found once the variant is known.
template <class S>
Status read_buffered(Reader& r, const Tagged& tagged, const std::vector<Field<S>>& fields,
                     std::string_view owner, std::string_view name, S& value) {
  std::vector<bool> seen(fields.size());
  std::size_t taken = 0;
  for (std::size_t i = 0; i < tagged.members.size(); ++i) {
    const auto& [key, offset] = tagged.members[i];
    const Field<S>* f = tagged.array_form ? (i < fields.size() ? &fields[i] : nullptr) : find_field(fields, key);
    if (!f) continue;
    const std::size_t index = std::size_t(f - fields.data());
    if (seen[index]) {
      r.seek(tagged.end);
      return duplicate_field(r, key);
    }
    seen[index] = true;
    ++taken;
    r.seek(offset);
    if (Status s = f->read(r, value); !s) return s;
  }
  r.seek(tagged.end);
  if (!tagged.array_form) return check_required(r, fields, seen);
  for (std::size_t i = taken; i < fields.size(); ++i) {
    if (fields[i].presence == Presence::Required) {
      return invalid_length(r, i, variant_length_text(owner, name, fields.size()));
    }
  }
  if (tagged.members.size() > taken) return invalid_length(r, tagged.members.size(), sequence_length_text(taken));
  return {};
}

template <class T>
Status read_value(Reader& r, const TaggedType<T>& type, T& out) {
  std::vector<std::string_view> tags;
  for (const Variant<T>& v : type.variants) tags.push_back(v.tag);
  const auto tagged = read_tagged(r, type.name, type.tag_key, tags);
  if (!tagged) return tagged.error();
  const Variant<T>& v = type.variants[tagged->variant];
  if (Status s = v.read(r, *tagged, type.name, v.name, out); !s) return s;
  r.leave();
  return {};
}

template <class E>
Status read_value(Reader& r, const EnumType<E>& type, E& out) {
  const auto index = read_enum(r, type.names);
  if (!index) return index.error();
  out = static_cast<E>(*index);
  return {};
}

template <class Kind, class T>
Status read_value(Reader& r, const Kind& kind, std::optional<T>& out) {
  const auto c = r.peek_value();
  if (!c) return c.error();
  if (*c == 'n') {
    out.reset();
    return r.read_null();
  }
  T value{};
  if (Status s = read_value(r, kind, value); !s) return s;
  out = std::move(value);
  return {};
}

template <class Kind, class T>
Status read_value(Reader& r, const Kind& kind, std::vector<T>& out) {
  const auto c = r.peek_value();
  if (!c) return c.error();
  if (*c != '[') return r.invalid_type("a sequence");
  if (Status s = r.enter(); !s) return s;
  std::vector<T> items;
  for (bool first = true;;) {
    const auto more = r.next_element(first);
    if (!more) return more.error();
    if (!*more) break;
    if (Status s = read_value(r, kind, items.emplace_back()); !s) return s;
  }
  r.bump();
  r.leave();
  out = std::move(items);
  return {};
}

// ---- Generic writing ----

template <class S>
Status write_members(Writer& w, const std::vector<Field<S>>& fields, const S& value) {
  for (const Field<S>& f : fields) {
    if (f.presence == Presence::OmittedWhenEmpty && f.empty(value)) continue;
    w.key(f.key);
    if (Status s = f.write(w, value); !s) return s;
  }
  return {};
}

template <class S>
Status write_value(Writer& w, const StructType<S>& type, const S& value) {
  w.begin_object();
  Status s = write_members(w, type.fields, value);
  w.end_object();
  return s;
}

template <class T>
Status write_value(Writer& w, const TaggedType<T>& type, const T& value) {
  for (const Variant<T>& v : type.variants) {
    if (!v.holds(value)) continue;
    w.begin_object();
    w.key(type.tag_key);
    Status s = w.text(v.tag);
    if (s) s = v.write(w, value);
    w.end_object();
    return s;
  }
  return {};
}

template <class E>
Status write_value(Writer& w, const EnumType<E>& type, E value) {
  return w.text(type.names[std::size_t(value)]);
}

template <class Kind, class T>
Status write_value(Writer& w, const Kind& kind, const std::optional<T>& value) {
  if (!value) {
    w.null();
    return {};
  }
  return write_value(w, kind, *value);
}

template <class Kind, class T>
Status write_value(Writer& w, const Kind& kind, const std::vector<T>& items) {
  w.begin_array();
  Status s;
  for (const T& item : items) {
    w.element();
    s = write_value(w, kind, item);
    if (!s) break;
  }
  w.end_array();
  return s;
}

// ---- Variants ----

// One variant of a tagged type, with the key table of its own members.
template <class T, class Alt, const std::vector<Field<Alt>>& fields>
Variant<T> variant(std::string_view tag, std::string_view name) {
  return {tag, name,
          [](Reader& r, const Tagged& tagged, std::string_view owner, std::string_view variant_name, T& out) -> Status {
            Alt value{};
            if (Status s = read_buffered(r, tagged, fields, owner, variant_name, value); !s) return s;
            out.kind = std::move(value);
            return {};
          },
          [](Writer& w, const T& value) { return write_members(w, fields, std::get<Alt>(value.kind)); },
          [](const T& value) { return std::holds_alternative<Alt>(value.kind); }};
}

// The key table of a variant without members.
template <class S>
inline const std::vector<Field<S>> no_fields{};

}  // namespace corvane::json
