#include "core/pdf/object.hpp"

#include <zlib.h>

#include <cmath>
#include <limits>
#include <optional>

namespace corvane::pdf {

namespace {

std::optional<std::string> deflate(std::string_view data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                               reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), Z_DEFAULT_COMPRESSION);
  if (status != Z_OK) return std::nullopt;
  // The buffer was sized for incompressible data; a document holds many
  // streams, so each keeps only what it uses.
  out.resize(size);
  out.shrink_to_fit();
  return out;
}

}  // namespace

const Object* Dict::get(std::string_view key) const {
  for (const Entry& entry : entries_) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

Object* Dict::get(std::string_view key) {
  return const_cast<Object*>(std::as_const(*this).get(key));
}

void Dict::set(std::string_view key, Object value) {
  if (Object* present = get(key)) {
    *present = std::move(value);
  } else {
    entries_.push_back(Entry{std::string(key), std::move(value)});
  }
}

bool Dict::remove(std::string_view key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key == key) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

Object real(double value) {
  constexpr double largest = std::numeric_limits<float>::max();
  if (!std::isfinite(value)) return 0.0f;
  if (std::fabs(value) > largest) return static_cast<float>(std::copysign(largest, value));
  return static_cast<float>(value);
}

Object name(std::string_view text) { return Name{std::string(text)}; }

Object literal(std::string_view bytes) { return String{std::string(bytes)}; }

Array reals(std::initializer_list<double> values) {
  Array array;
  array.reserve(values.size());
  for (double value : values) array.push_back(real(value));
  return array;
}

bool compress(Stream& stream) {
  if (stream.dict.get("Filter")) return false;
  std::optional<std::string> compressed = deflate(stream.data);
  if (!compressed) return false;
  stream.data = std::move(*compressed);
  stream.dict.set("Filter", name("FlateDecode"));
  return true;
}

Stream flate_stream(Dict dict, std::string_view data) {
  std::optional<std::string> compressed = deflate(data);
  if (!compressed) return Stream{std::move(dict), std::string(data)};
  dict.set("Filter", name("FlateDecode"));
  return Stream{std::move(dict), std::move(*compressed)};
}

ObjectId Document::add(Object object) {
  const std::uint32_t number = objects_.empty() ? 1 : objects_.rbegin()->first + 1;
  objects_.emplace(number, Indirect{0, std::move(object)});
  return ObjectId{number, 0};
}

bool Document::put(ObjectId id, Object object) {
  if (id.number == 0 || id.number == std::numeric_limits<std::uint32_t>::max()) return false;
  objects_.insert_or_assign(id.number, Indirect{id.generation, std::move(object)});
  return true;
}

const Object* Document::get(ObjectId id) const {
  const auto it = objects_.find(id.number);
  if (it == objects_.end() || it->second.generation != id.generation) return nullptr;
  return &it->second.object;
}

Object* Document::get(ObjectId id) { return const_cast<Object*>(std::as_const(*this).get(id)); }

bool Document::remove(ObjectId id) {
  const auto it = objects_.find(id.number);
  if (it == objects_.end() || it->second.generation != id.generation) return false;
  objects_.erase(it);
  return true;
}

}  // namespace corvane::pdf
