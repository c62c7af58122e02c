// Reading the data file. A small file is read at once; a larger one is read
// on a worker thread so that the window keeps drawing (a million rows take
// seconds), and what it read replaces the app's data in one step when it lands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data.hpp"
#include "gui/app/sheet_plan.hpp"
#include "gui/platform/channel.hpp"
#include "gui/platform/host.hpp"

namespace corvane {

// What one read of the data file gave.
struct DataRead {
  Result<Dataset> dataset;
  std::vector<std::string> warnings;
  // The sheet plan for the records read, made on the worker too when the
  // plan's other inputs were given: over a million records it takes a frame's
  // worth many times over.
  std::optional<MadePlan> plan;
};

// A read under way on a worker.
struct DataReading {
  platform::Receiver<DataRead> result;
};

namespace app {

// Files up to this size are read in a few milliseconds: reading them at once
// keeps the shown records in step with the settings, with no frame of
// "reading" in between.
inline constexpr std::uintmax_t data_read_at_once = std::uintmax_t(1) << 20;

// The worker's body, also the at-once read.
DataRead read_data(const Path& path, const DataConfig& config);

// Starts reading on a worker that wakes the loop when it is done, and plans
// the sheets from `plan` with the records read. Fails only when no thread
// could be started.
Result<DataReading> start_data_read(const Path& path, const DataConfig& config, std::optional<PlanInputs> plan,
                                    platform::Waker waker);

// Frees a replaced dataset. A large one is freed on a thread of its own: its
// text and field ends of a million rows are a hundred megabytes handed back to
// the system page by page.
void free_dataset(Dataset dataset);

}  // namespace app

}  // namespace corvane
