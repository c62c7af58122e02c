// The application plans again on its GUI thread after every edit, and the
// render job looks up each output file's placements, so both must stay cheap
// for large runs.
#include <benchmark/benchmark.h>

#include "core/layout.hpp"

namespace {

corvane::Project business_cards() {
  corvane::Project p;
  p.layout.sheet = {595.28, 841.89};
  p.layout.margins = {30, 30, 30, 30};
  p.layout.gap = {0, 0};
  p.instance = corvane::Size{240.94, 155.91};
  return p;
}

void plan_records(benchmark::State& state) {
  const corvane::Project project = business_cards();
  const auto records = static_cast<std::uint64_t>(state.range(0));
  for (auto _ : state) {
    auto plan = corvane::layout::plan(project, records, project.instance->width, project.instance->height);
    benchmark::DoNotOptimize(plan);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(plan_records)->Arg(10'000)->Arg(100'000)->Arg(1'000'000);

void placements_per_file(benchmark::State& state) {
  const corvane::Project project = business_cards();
  const auto plan = *corvane::layout::plan(project, 1'000'000, project.instance->width, project.instance->height);
  for (auto _ : state) {
    std::uint64_t count = 0;
    for (std::uint64_t first = 0; first < plan.sheets; first += 100) count += plan.on_sheets(first, first + 100).size();
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(placements_per_file);

}  // namespace
