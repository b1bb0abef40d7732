#include "frontend/driver.h"

#include <chrono>
#include <optional>

#include "classfile/class_file.h"
#include "frontend/archive_mode.h"
#include "frontend/each_mode.h"
#include "frontend/exit_status.h"
#include "frontend/options.h"
#include "frontend/run_plan.h"
#include "frontend/standard_streams.h"
#include "frontend/unit_mode.h"
#include "frontend/unit_options.h"
#include "generator/unit/unit_writer.h"
#include "support/console.h"
#include "support/escape.h"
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
  return Ascii("quillon: " + std::to_string(counts.ClassesRead) + " classes read, " +
               std::to_string(counts.UnitsWritten) + " units written, " +
               std::to_string(counts.EntriesSkipped) + " entries skipped, " + outside +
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

// Class-file, archive or one-unit mode, as the plan says. Returns the exit
// status; raises what reaches the driver's error guard.
ExitStatus Convert(const TRunPlan& plan, TextSink& listing) {
  if (plan.Archive() || plan.UnitName || plan.Each) {
    const auto started = std::chrono::steady_clock::now();
    const TArchiveRunCounts counts = plan.Each       ? RunEachMode(plan, listing)
                                     : plan.UnitName ? RunUnitMode(plan, listing)
                                                     : RunArchiveMode(plan, listing);
    if (plan.Summary) ErrorLine(SummaryLine(counts, std::chrono::steady_clock::now() - started));
    return counts.EntriesSkipped > 0 ? kExitSkipped : kExitDone;
  }
  // Class-file mode: the unit goes to the current folder, whatever the
  // second argument says.
  if (!plan.OutputPath.empty())
    ErrorLine(u"quillon: warning: the unit of a class file goes to the current folder, not to " +
              EscapeForReport(plan.OutputPath));
  const TJavaFileClass java_class(plan.Input, listing);
  DumpJavaClass(java_class, std::u16string(), &plan.Map);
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
  TOptions options;
  std::optional<int> status;
  if (args.empty()) {
    Console().WriteEscaped(kUsageLine, true);
    status = kExitDone;
  } else {
    TOptionsResult parsed = ParseOptions(args);
    options = std::move(parsed.Options);
    if (!parsed.Error.empty()) return RefuseCommandLine(parsed.Error);
    if (options.Help) {
      Console().Write(HelpText());
      status = kExitDone;
    } else if (options.Version) {
      Console().WriteEscaped(VersionLine(), true);
      status = kExitDone;
    } else if (!options.Uses.empty() && !options.UnitName) {
      return RefuseCommandLine(u"quillon: option '--uses' needs '--unit'");
    } else if (const std::u16string problem = CheckUnitOptions(options); !problem.empty()) {
      ErrorLine(EscapeControlChars(problem));
      return kExitFailed;
    } else if (options.Arguments.empty()) {
      Console().WriteEscaped(kUsageLine, true);
      status = kExitDone;
    }
  }

  // -q silences the listing of a conversion; help, version and usage still print.
  bool listing = true;
  if (!status) {
    listing = !options.NoListing;
    NullSink no_listing;
    try {
      const TRunPlan plan = MakeRunPlan(options);
      status = Convert(plan, plan.Listing ? static_cast<TextSink&>(Console()) : no_listing);
    } catch (...) {
      WriteFatalErrorLine(CurrentFailure(), listing);
      status = kExitFailed;
    }
  }
  Console().Flush();
  if (StandardOutputFailed(listing)) status = kExitFailed;
  return *status;
}

}  // namespace quillon
