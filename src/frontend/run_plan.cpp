#include "frontend/run_plan.h"

#include <algorithm>
#include <thread>

#include "frontend/bridge_folder.h"
#include "frontend/standard_streams.h"
#include "frontend/unit_options.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "support/escape.h"
#include "support/paths.h"

namespace quillon {

namespace {

// Whether two paths name one folder, as far as their text tells (empty: the
// current folder).
bool SameFolder(std::u16string_view a, std::u16string_view b) {
  const auto full = [](std::u16string_view path) {
    std::u16string expanded = ExpandFileName(path.empty() ? std::u16string_view(u".") : path);
    while (expanded.size() > platform::RootLength(expanded) && platform::IsPathSeparator(expanded.back()))
      expanded.pop_back();
    return expanded;
  };
  return full(a) == full(b);
}

// The plan of a well-formed command line; `AProblem` gets the line that
// refuses an --each set that cannot be converted. Raises EArgumentException
// ("Ungültige Zeichen im Dateinamen") when the input's path holds invalid
// characters.
TRunPlan MakeRunPlan(const TOptions& AOptions, std::u16string& AProblem) {
  TRunPlan plan;
  plan.Input = AOptions.Arguments.at(0);
  plan.Kind = ArchiveKindOf(plan.Input);
  if (AOptions.Each) {
    plan.Each = true;
    plan.OutputPath = AOptions.Arguments.back();
    plan.UnitPrefix = AOptions.UnitPrefix;
    plan.EachArchives = EachArchives({AOptions.Arguments.begin(), AOptions.Arguments.end() - 1}, AOptions.UnitPrefix,
                                     AOptions.Maps, AProblem);
    if (!AProblem.empty()) return plan;
  } else if (AOptions.Arguments.size() > 1) {
    plan.OutputPath = AOptions.Arguments[1];
  }
  plan.UnitName = AOptions.UnitName;
  // A folder that no path can name shows before anything is read.
  if (plan.UnitName && !plan.OutputPath.empty()) CombinePath(plan.OutputPath, *plan.UnitName + u".pas");
  plan.Uses = AOptions.Uses;
  plan.KeepNames = AOptions.KeepNames;
  plan.Filter = TClassFilter(AOptions.Includes, AOptions.Excludes, AOptions.PublicOnly);
  if (AOptions.BridgeFolder) {
    // The units go where the plan says; never among the bridge's.
    const std::u16string_view output =
        plan.Archive() || plan.UnitName || plan.Each ? std::u16string_view(plan.OutputPath) : std::u16string_view();
    if (SameFolder(output, *AOptions.BridgeFolder)) {
      AProblem = u"quillon: --bridge " + EscapeForReport(*AOptions.BridgeFolder) +
                 u": the units would be written into the bridge's folder";
      return plan;
    }
    TBridgeFolder bridge = ReadBridgeFolder(*AOptions.BridgeFolder, AProblem);
    if (!AProblem.empty()) return plan;
    plan.BridgeNotes = std::move(bridge.Notes);
    plan.Map = TUnitMap(AOptions.Maps, std::move(bridge.Units));
  } else {
    plan.Map = TUnitMap(AOptions.Maps);
  }
  plan.DecimalSeparator = platform::LocaleDecimalSeparator();
  // More threads than four per processor only add switching and memory.
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  plan.Threads = AOptions.Jobs != 0 ? std::min(AOptions.Jobs, 4 * processors) : processors;
  plan.Workers = plan.Threads > 1 && plan.DecimalSeparator == u'.' ? plan.Threads : 0;
  plan.Listing = !AOptions.NoListing;
  plan.Summary = (plan.Archive() || plan.Each) && (AOptions.Verbose || StandardErrorIsTerminal());
  return plan;
}

}  // namespace

TRunDecision DecideRun(const std::vector<std::u16string>& AArguments) {
  using TAction = TRunDecision::TAction;
  TRunDecision decision;
  if (AArguments.empty()) return decision;  // the usage line
  const TOptionsResult parsed = ParseOptions(AArguments);
  const TOptions& options = parsed.Options;
  const auto refuse = [&](TAction action, std::u16string message) {
    decision.Action = action;
    decision.Message = std::move(message);
    return decision;
  };
  if (!parsed.Error.empty()) return refuse(TAction::RefuseCommandLine, parsed.Error);
  if (options.Help) return refuse(TAction::Help, {});
  if (options.Version) return refuse(TAction::Version, {});
  if (!options.Uses.empty() && !options.UnitName)
    return refuse(TAction::RefuseCommandLine, u"quillon: option '--uses' needs '--unit'");
  if (std::u16string problem = CheckUnitOptions(options); !problem.empty())
    return refuse(TAction::RefuseOption, std::move(problem));
  if (options.Arguments.empty()) return decision;

  decision.Listing = !options.NoListing;
  try {
    std::u16string problem;
    decision.Plan = MakeRunPlan(options, problem);
    if (!problem.empty()) return refuse(TAction::RefuseOption, std::move(problem));
    decision.Action = TAction::Convert;
  } catch (...) {
    decision.Action = TAction::Fail;
    decision.Failure = CurrentFailure();
  }
  return decision;
}

}  // namespace quillon
