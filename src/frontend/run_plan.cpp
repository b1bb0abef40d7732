#include "frontend/run_plan.h"

#include <algorithm>
#include <thread>

#include "frontend/standard_streams.h"
#include "support/format.h"

namespace quillon {

TRunPlan MakeRunPlan(const TOptions& AOptions) {
  TRunPlan plan;
  plan.Input = AOptions.Arguments.at(0);
  plan.Kind = ArchiveKindOf(plan.Input);
  if (AOptions.Each) {
    plan.Each = true;
    plan.EachInputs.assign(AOptions.Arguments.begin(), AOptions.Arguments.end() - 1);
    plan.OutputPath = AOptions.Arguments.back();
    plan.UnitPrefix = AOptions.UnitPrefix;
  } else if (AOptions.Arguments.size() > 1) {
    plan.OutputPath = AOptions.Arguments[1];
  }
  plan.UnitName = AOptions.UnitName;
  plan.Uses = AOptions.Uses;
  plan.Filter = TClassFilter(AOptions.Includes, AOptions.Excludes, AOptions.PublicOnly);
  plan.Map = TUnitMap(AOptions.Maps);
  // More threads than four per processor only add switching and memory.
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  plan.Threads = AOptions.Jobs != 0 ? std::min(AOptions.Jobs, 4 * processors) : processors;
  plan.Workers = plan.Threads > 1 && DecimalSeparator() == u'.' ? plan.Threads : 0;
  plan.Listing = !AOptions.NoListing;
  plan.Summary = (plan.Archive() || plan.Each) && (AOptions.Verbose || StandardErrorIsTerminal());
  return plan;
}

}  // namespace quillon
