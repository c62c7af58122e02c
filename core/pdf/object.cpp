#include "core/pdf/object.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::pdf {

namespace {

// libdeflate's level 6 makes files of the size zlib's default level makes in
// about 40% fewer instructions.
constexpr int compression_level = 6;
// A thread keeps the scratch buffer of photos of a few megapixels, so that
// picture after picture reuses its pages instead of touching fresh ones; a
// larger picture's buffer goes back to the system.
constexpr std::size_t largest_kept_scratch = std::size_t(16) << 20;

// Setting up a compressor costs more than compressing a page, so each thread
// keeps one, with the scratch buffer its output goes to first.
struct Compressor {
  libdeflate_compressor* state = libdeflate_alloc_compressor(compression_level);
  std::unique_ptr<char[]> scratch;  // left uninitialised: the compressor writes it
  std::size_t capacity = 0;

  Compressor() = default;
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  ~Compressor() { libdeflate_free_compressor(state); }
};

// The compressed bytes, copied out of the thread's scratch buffer once
// `done_reading` has been called.
std::optional<std::string> deflate(std::string_view data, const std::function<void()>& done_reading) {
  thread_local Compressor compressor;
  if (!compressor.state) return std::nullopt;
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.state, data.size());
  if (bound > compressor.capacity) {
    compressor.scratch.reset();
    compressor.scratch = std::make_unique_for_overwrite<char[]>(bound);
    compressor.capacity = bound;
  }
  const std::size_t size =
      libdeflate_zlib_compress(compressor.state, data.data(), data.size(), compressor.scratch.get(), bound);
  if (size != 0 && done_reading) done_reading();
  // A document holds many streams, so each keeps only what it uses.
  std::optional<std::string> out;
  if (size != 0) out.emplace(compressor.scratch.get(), size);
  if (compressor.capacity > largest_kept_scratch) {
    compressor.scratch.reset();
    compressor.capacity = 0;
  }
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

void Dict::append(std::string_view key, Object value) { entries_.push_back(Entry{std::string(key), std::move(value)}); }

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
  std::optional<std::string> compressed = deflate(stream.data, {});
  if (!compressed) return false;
  stream.data = std::move(*compressed);
  stream.dict.set("Filter", name("FlateDecode"));
  return true;
}

Stream flate_stream(Dict dict, std::string_view data) { return flate_stream(std::move(dict), data, {}); }

Stream flate_stream(Dict dict, std::string_view data, const std::function<void()>& done_reading) {
  std::optional<std::string> compressed = deflate(data, done_reading);
  if (!compressed) {
    Stream plain{std::move(dict), std::string(data)};
    if (done_reading) done_reading();
    return plain;
  }
  dict.set("Filter", name("FlateDecode"));
  return Stream{std::move(dict), std::move(*compressed)};
}

std::uint64_t flate_bound(std::uint64_t size) { return libdeflate_zlib_compress_bound(nullptr, std::size_t(size)); }

std::uint32_t Document::next_number() const {
  return std::max(objects_.empty() ? 0 : objects_.rbegin()->first, reserved_) + 1;
}

ObjectId Document::add(Object object) {
  const std::uint32_t number = next_number();
  objects_.emplace(number, Indirect{0, std::move(object)});
  return ObjectId{number, 0};
}

std::uint32_t Document::reserve(std::uint32_t count) {
  const std::uint32_t first = next_number();
  reserved_ = first + count - 1;
  return first;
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
