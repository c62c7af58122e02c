#include "core/job/pulse.hpp"

#include "core/job/passes.hpp"

namespace corvane::job {

Pulse::Pulse(const ProgressFn& caller) {
  if (!caller) return;
  progress_ = [this, &caller](std::string_view stage, std::uint64_t done, std::uint64_t total) {
    // Timed as it is made: a caller that takes its time over a report has
    // heard from the job all the same.
    made_at_ = std::chrono::steady_clock::now();
    stage_ = stage;
    done_ = done;
    total_ = total;
    return caller(stage, done, total);
  };
}

Status Pulse::keep_up() {
  if (!made_at_ || std::chrono::steady_clock::now() - *made_at_ < report_again_after) return {};
  const std::string stage = stage_;  // the report keeps its stage in stage_ again
  return report(progress_, stage, done_, total_);
}

}  // namespace corvane::job
