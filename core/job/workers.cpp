#include "core/job/workers.hpp"

#include <map>

#include "core/job/prepare.hpp"
#include "core/processors.hpp"

namespace corvane::job {

unsigned thread_count(unsigned asked) { return asked != 0 ? asked : processors::usable(); }

namespace {

// Each face once per thread, however many blocks share it.
using FaceCopies = std::map<const Font*, SharedFont>;

Result<SharedFont> face_copy(const SharedFont& face, FaceCopies& copies) {
  if (const auto found = copies.find(face.get()); found != copies.end()) return found->second;
  Result<SharedFont> copy = font::load(face->file, face->key, face->read_from);
  if (!copy) return copy;
  copies.emplace(face.get(), *copy);
  return copy;
}

Result<std::vector<PreparedBlock>> blocks_copy(std::span<const PreparedBlock> blocks, std::stop_token stop) {
  FaceCopies copies;
  std::vector<PreparedBlock> copied(blocks.begin(), blocks.end());
  for (PreparedBlock& block : copied) {
    if (stop.stop_requested()) return Error{Error::Cancelled{}};
    for (SharedFont& face : block.shaper.fonts) {
      Result<SharedFont> copy = face_copy(face, copies);
      if (!copy) return std::move(copy).error();
      face = std::move(*copy);
    }
  }
  share_shaper_tables(copied);
  return copied;
}

}  // namespace

Result<std::vector<std::vector<PreparedBlock>>> blocks_per_thread(std::span<const PreparedBlock> blocks,
                                                                  unsigned threads, std::stop_token stop) {
  std::vector<std::vector<PreparedBlock>> per_thread;
  for (unsigned t = 1; t < threads; ++t) {
    Result<std::vector<PreparedBlock>> copy = blocks_copy(blocks, stop);
    if (!copy) return std::move(copy).error();
    per_thread.push_back(std::move(*copy));
  }
  return per_thread;
}

}  // namespace corvane::job
