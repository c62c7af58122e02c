#include "gui/app/sheet_plan.hpp"

#include <algorithm>
#include <utility>

namespace corvane::app {

PlanInputs plan_inputs(const Project& project, std::uint64_t records, Size instance) {
  return PlanInputs{project.layout, project.output, std::max<std::uint64_t>(records, 1), instance};
}

MadePlan make_plan(PlanInputs inputs) {
  Project planned;  // the plan reads the layout and the output's batches only
  planned.layout = inputs.layout;
  planned.output = inputs.output;
  auto plan = layout::plan(planned, inputs.records, inputs.instance.width, inputs.instance.height);
  return MadePlan{std::move(inputs), std::move(plan)};
}

}  // namespace corvane::app
