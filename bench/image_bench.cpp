// Picture choice per placement: rule tests with "matches" patterns compiled
// afresh against a job's pattern cache.
#include <benchmark/benchmark.h>

#include "core/image.hpp"

namespace {

using namespace corvane;

ImageRef pattern_rules() {
  ImageRef ref;
  ref.column = "product";
  for (const char* pattern : {"^shoe-\\d+$", "(?:red|blue|green) hat", "bag", "^scarf"}) {
    ref.rules.push_back({{Comparison::Matches{pattern}}, pattern});
  }
  ref.fallback = "none";
  return ref;
}

// No pattern cache is passed, so each iteration compiles every pattern it tests; the cached
// benchmark below runs the same rules on the same value for comparison.
void BM_NameForFreshPatterns(benchmark::State& state) {
  const ImageRef ref = pattern_rules();
  for (auto _ : state) benchmark::DoNotOptimize(image::name_for(ref, "Scarf, wool", ""));
}
BENCHMARK(BM_NameForFreshPatterns);

void BM_NameForCachedPatterns(benchmark::State& state) {
  const ImageRef ref = pattern_rules();
  // The cache outlives the loop, so patterns compiled in one iteration can be reused by the next.
  image::PatternCache cache;
  for (auto _ : state) benchmark::DoNotOptimize(image::name_for(ref, "Scarf, wool", "", &cache));
}
BENCHMARK(BM_NameForCachedPatterns);

void BM_NameForTextRules(benchmark::State& state) {
  ImageRef ref;
  ref.column = "tier";
  for (const char* tier : {"bronze", "silver", "gold", "platinum"}) {
    ref.rules.push_back({{Comparison::Equals{tier}}, tier});
  }
  // The value "2,500" equals none of the four tiers, so only this last rule, with bounds written
  // with thousands separators, can choose a picture for it.
  ref.rules.push_back({{Comparison::Between{"1,000", "5,000"}}, "mid"});
  for (auto _ : state) benchmark::DoNotOptimize(image::name_for(ref, "2,500", ""));
}
BENCHMARK(BM_NameForTextRules);

}  // namespace
