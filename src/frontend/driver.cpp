#include "frontend/driver.h"

#include <chrono>
#include <new>

#include "frontend/archive_mode.h"
#include "frontend/each_mode.h"
#include "frontend/exit_status.h"
#include "frontend/options.h"
#include "frontend/run_output.h"
#include "frontend/run_plan.h"
#include "frontend/standard_streams.h"
#include "frontend/unit_mode.h"
#include "platform/out_of_memory.h"
#include "support/console.h"
#include "support/escape.h"
#include "support/errors.h"
#include "support/failure.h"
#include "support/text.h"
#include "support/text_sink.h"

namespace quillon {

namespace {

// "quillon: 6426 classes read, 6426 units written, 0 entries skipped, 0.75 s"
std::u16string SummaryLine(const TArchiveRunCounts& counts, std::chrono::steady_clock::duration elapsed) {
  const auto centiseconds =
      (std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() + 5) / 10;
  const std::string hundredths = std::to_string(100 + centiseconds % 100).substr(1);
  // One-unit mode says how many classes it could only declare without
  // members, and what would give them in full.
  const std::string outside = counts.OutsideClasses == 0
                                  ? std::string()
                                  : std::to_string(counts.OutsideClasses) +
                                        " classes from outside declared without members (see --uses, --map), ";
  const std::string archives =
      counts.ArchivesSkipped == 0 ? std::string() : std::to_string(counts.ArchivesSkipped) + " archives skipped, ";
  // A unit per class: the units the written ones use and this run did not make.
  const std::string not_written =
      counts.UnitsNotWritten == 0 ? std::string()
                                  : std::to_string(counts.UnitsNotWritten) + " units used but not written (see --unit), ";
  return Ascii("quillon: " + std::to_string(counts.ClassesRead) + " classes read, " +
               std::to_string(counts.UnitsWritten) + " units written, " +
               std::to_string(counts.EntriesSkipped) + " entries skipped, " + archives + not_written + outside +
               std::to_string(centiseconds / 100) + "." + hundredths + " s");
}

// The fatal error line goes where the listing stands, standard output, and
// to standard error too, so that it shows when the listing is sent away.
void WriteFatalErrorLine(const TFailure& failure, bool listing) {
  const std::u16string line = u"!Error: " + Ascii(failure.Kind) + u": " + failure.Message;
  if (listing) Console().WriteEscaped(line, true);
  // Escaped as on standard output: a name in the message may hold a line break.
  if (!listing || !StandardErrorIsStandardOutput()) ErrorLine(EscapeControlChars(line));
}

// A glob or --map entry that took no class is most likely a mistake: each
// gets a warning with the fix that is likely.
void WarnOfUnmatched(const TRunPlan& plan) {
  const auto dotted = [](std::u16string text) {
    ReplaceAll(text, u'/', u'.');
    return text;
  };
  if (plan.Archive() || plan.Each) {
    for (const auto& [option, glob] : plan.Filter.Unmatched()) {
      std::u16string line = u"quillon: warning: " + option + u" " + glob + u" matches no class";
      if (glob.find(u'/') != std::u16string::npos)
        line += u" (class names are dotted: " + dotted(glob) + u")";
      else if (glob.find_first_of(u".*?") == std::u16string::npos)
        line += u" (the classes of a package: " + glob + u".**)";
      ErrorLine(EscapeForReport(line));
    }
  }
  for (const TUnitMapEntry& map : plan.Map.Unmatched()) {
    std::u16string line = u"quillon: warning: --map " + map.Prefix + u"=" + map.Unit + u" matches no class";
    // (A prefix with "/" in it is refused with the options.)
    if (!map.Prefix.ends_with(u'.'))
      line += u" (a package ends with \".\": --map " + map.Prefix + u".=" + map.Unit + u")";
    ErrorLine(EscapeForReport(line));
  }
}

// The error line for what was thrown. When the line itself finds no memory:
// the listing so far, and the line for exhausted memory, which needs none.
void ReportFailure(bool listing) {
  try {
    WriteFatalErrorLine(CurrentFailure(), listing);
  } catch (const std::bad_alloc&) {
    Console().Flush();
    platform::ExitOutOfMemory();
  }
}

// Class-file, archive, one-unit or each-archive mode, as the plan says.
// Returns the exit status; raises what reaches the driver's error guard.
ExitStatus Convert(const TRunPlan& plan, TRunOutput& output) {
  for (const std::u16string& note : plan.BridgeNotes) ErrorLine(note);
  if (plan.Archive() || plan.UnitName || plan.Each) {
    const auto started = std::chrono::steady_clock::now();
    const TArchiveRunCounts counts = plan.Each       ? RunEachMode(plan, output)
                                     : plan.UnitName ? RunUnitMode(plan, output)
                                                     : RunArchiveMode(plan, output);
    WarnOfUnmatched(plan);
    if (plan.Summary) ErrorLine(SummaryLine(counts, std::chrono::steady_clock::now() - started));
    return counts.EntriesSkipped > 0 || counts.ArchivesSkipped > 0 ? kExitSkipped : kExitDone;
  }
  // Class-file mode: the unit goes to the current folder, whatever the
  // second argument says.
  if (!plan.OutputPath.empty())
    ErrorLine(u"quillon: warning: the unit of a class file goes to the current folder, not to " +
              EscapeForReport(plan.OutputPath));
  RunClassFileMode(plan, output);
  WarnOfUnmatched(plan);
  return kExitDone;
}

// A bad command line: the reason and a hint on standard error.
int RefuseCommandLine(const std::u16string& reason) {
  ErrorLine(reason);
  ErrorLine(u"Try 'quillon --help'.");
  return kExitFailed;
}

}  // namespace

int RunDriver(const std::vector<std::u16string>& args) {
  using TAction = TRunDecision::TAction;
  const TRunDecision decision = DecideRun(args);
  platform::SetOutOfMemoryLineInListing(decision.Listing);
  int status = kExitDone;
  switch (decision.Action) {
    case TAction::Usage: Console().WriteEscaped(kUsageLine, true); break;
    case TAction::Help: Console().Write(HelpText()); break;
    case TAction::Version: Console().WriteEscaped(VersionLine(), true); break;
    case TAction::RefuseCommandLine: return RefuseCommandLine(decision.Message);
    case TAction::RefuseOption:
      ErrorLine(EscapeControlChars(decision.Message));
      return kExitFailed;
    case TAction::Fail:
      WriteFatalErrorLine(decision.Failure, decision.Listing);
      status = kExitFailed;
      break;
    case TAction::Convert: {
      const TRunPlan& plan = decision.Plan;
      // -q silences the listing of a conversion; help, version and usage still print.
      NullSink no_listing;
      TRunOutput output(plan.Listing ? static_cast<TextSink&>(Console()) : no_listing, plan.DecimalSeparator);
      try {
        status = Convert(plan, output);
      } catch (const ERefusedRun& refused) {
        ErrorLine(EscapeControlChars(refused.Message()));
        status = kExitFailed;
      } catch (...) {
        ReportFailure(decision.Listing);
        status = kExitFailed;
      }
      break;
    }
  }
  Console().Flush();
  if (StandardOutputFailed(decision.Listing)) status = kExitFailed;
  return status;
}

}  // namespace quillon
