// The PDF object model of an output file: objects, dictionaries that keep
// their key order, streams, and the document that numbers indirect objects.
// It depends on no PDF library, so that objects read from a template by any
// reader can be converted into it and written by our own serialiser.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::pdf {

// An indirect object's number and generation; as a value, a reference to it.
struct ObjectId {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  auto operator<=>(const ObjectId&) const = default;
};

struct Null {
  bool operator==(const Null&) const = default;
};

// The bytes of a name without its slash and with # escapes decoded.
struct Name {
  std::string text;
  bool operator==(const Name&) const = default;
};

// A string's bytes; `hex` chooses the <...> form over the (...) form.
struct String {
  std::string bytes;
  bool hex = false;
  bool operator==(const String&) const = default;
};

struct Object;
using Array = std::vector<Object>;

// A dictionary whose keys stay in the order they were first set.
class Dict {
public:
  struct Entry;

  const Object* get(std::string_view key) const;
  Object* get(std::string_view key);
  // Replaces the value of a present key where it stands, else appends.
  void set(std::string_view key, Object value);
  // Appends a key that the dictionary does not hold, without looking for it:
  // for a dictionary of many keys made distinct by their maker.
  void append(std::string_view key, Object value);
  bool remove(std::string_view key);

  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

  bool operator==(const Dict&) const;

private:
  std::vector<Entry> entries_;
};

// A stream's dictionary and its bytes as stored (encoded by the filters its
// dictionary names). The length is the size of `data`, written when the
// stream is serialised; a "Length" key of the dictionary is not written.
struct Stream {
  Dict dict;
  std::string data;
  bool operator==(const Stream&) const = default;
};

// One PDF object. Reals are single precision, as the output keeps them.
struct Object {
  using Value = std::variant<Null, bool, std::int64_t, float, Name, String, Array, Dict, Stream, ObjectId>;
  Value value;

  Object() = default;
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Object> && std::is_constructible_v<Value, T &&>)
  Object(T&& v) : value(std::forward<T>(v)) {}

  template <class T>
  const T* as() const { return std::get_if<T>(&value); }
  template <class T>
  T* as() { return std::get_if<T>(&value); }

  bool operator==(const Object&) const = default;
};

struct Dict::Entry {
  std::string key;
  Object value;
  bool operator==(const Entry&) const = default;
};

inline bool Dict::operator==(const Dict& other) const { return entries_ == other.entries_; }

// A real object from a double: rounded to single precision, a value beyond
// its range clamped to the largest float, and a non-finite value taken as 0.
Object real(double value);
Object name(std::string_view text);
Object literal(std::string_view bytes);
Array reals(std::initializer_list<double> values);

// Compresses a stream that has no filter yet with Flate and records the
// filter. Answers false, leaving the stream as it was, when the stream already
// has a filter or compression fails.
bool compress(Stream& stream);

// A stream holding `data` compressed with Flate, or `data` itself when
// compression fails.
Stream flate_stream(Dict dict, std::string_view data);
// The same, calling `done_reading` as soon as `data` is read no more: before
// the compressed bytes are copied out of the compressor's scratch buffer, so
// that a caller can let a large input go before that copy is made.
Stream flate_stream(Dict dict, std::string_view data, const std::function<void()>& done_reading);

// The most bytes the compressed form of `size` bytes may take, in the
// compressor's scratch buffer and in the stream alike.
std::uint64_t flate_bound(std::uint64_t size);

struct Indirect {
  std::uint16_t generation = 0;
  Object object;
};

// A PDF document held in memory: header version, indirect objects by number,
// and the trailer dictionary ("Size" is worked out when it is written).
class Document {
public:
  std::string version = "1.7";
  Dict trailer;

  // Adds an object under the next number above the highest in use or
  // reserved, generation 0.
  ObjectId add(Object object);
  // Sets aside `count` numbers above the highest in use or reserved, for
  // objects that go to the file without ever standing in the document; gives
  // the first.
  std::uint32_t reserve(std::uint32_t count);
  // Stores an object under a given id, replacing any object of that number;
  // for objects carried over from another file. Number 0 and the largest
  // number, which would leave `add` no number, are refused (false).
  bool put(ObjectId id, Object object);
  const Object* get(ObjectId id) const;
  Object* get(ObjectId id);
  bool remove(ObjectId id);

  // Every object by number, ascending.
  const std::map<std::uint32_t, Indirect>& objects() const { return objects_; }

private:
  std::uint32_t next_number() const;

  std::map<std::uint32_t, Indirect> objects_;
  std::uint32_t reserved_ = 0;  // the highest number reserved
};

}  // namespace corvane::pdf
