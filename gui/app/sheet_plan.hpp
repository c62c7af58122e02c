// The sheet plan of the derived state, with what it was made from: an edit
// that changes none of its inputs (most edits touch blocks) keeps the plan,
// whose placements grow with the records.
#pragma once

#include <cstdint>

#include "core/layout.hpp"
#include "core/model/model.hpp"

namespace corvane {

struct PlanInputs {
  LayoutConfig layout;
  OutputConfig output;
  std::uint64_t records = 0;  // at least 1: without data, one instance is shown
  Size instance;
  bool operator==(const PlanInputs&) const = default;
};

struct MadePlan {
  PlanInputs inputs;
  Result<Plan> plan;
};

namespace app {

PlanInputs plan_inputs(const Project& project, std::uint64_t records, Size instance);

MadePlan make_plan(PlanInputs inputs);

}  // namespace app

}  // namespace corvane
