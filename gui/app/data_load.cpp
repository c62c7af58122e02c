/*
 * Reads the data file either inline through read_data or on a detached worker. The worker also
 * builds the sheet plan, sends the result through a channel and requests a repaint, and the caller
 * polls the returned receiver. free_dataset passes large replaced datasets to a detached thread so
 * that their memory is released off the calling thread.
 */
#include "gui/app/data_load.hpp"

#include <algorithm>
#include <utility>

#include "core/error.hpp"
#include "core/threads.hpp"

namespace corvane::app {

DataRead read_data(const Path& path, const DataConfig& config) {
  Warnings warnings;
  auto dataset = data::load(path, config, warnings);
  // The plan is left empty here; start_data_read fills it on the worker.
  return DataRead{std::move(dataset), warnings.texts(), std::nullopt};
}

Result<DataReading> start_data_read(const Path& path, const DataConfig& config, std::optional<PlanInputs> plan,
                                    platform::Waker waker) {
  auto [sender, receiver] = platform::make_channel<DataRead>();
  // The lambda owns copies of path, config and plan, so the caller's values may end before the
  // read does.
  auto body = [path, config, plan, waker, sender = std::move(sender)]() mutable {
    DataRead read = read_data(path, config);
    if (plan && read.dataset) {
      // Counted as at least one record, so a file with no records still gets a plan.
      plan->records = std::max<std::uint64_t>(read.dataset->records.size(), 1);
      read.plan = make_plan(std::move(*plan));
    }
    sender.send(std::move(read));
    // The repaint is requested after sending, so the woken loop finds the result already waiting.
    waker.request_repaint();
  };
  if (const int refused = threads::start_detached(std::move(body)); refused != 0) {
    return Error::message("the data file could not be read: " + os_error_text(refused));
  }
  return DataReading{std::move(receiver)};
}

void free_dataset(Dataset dataset) {
  constexpr std::size_t freed_at_once = 10'000;  // rows: well under a millisecond
  if (dataset.rows.size() <= freed_at_once) return;
  // No thread: the dataset is freed here after all, with the refused body.
  (void)threads::start_detached([doomed = std::move(dataset)] {});
}

}  // namespace corvane::app
