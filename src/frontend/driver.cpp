#include "frontend/driver.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <new>
#include <optional>

#include "classfile/class_file.h"
#include "frontend/archive_mode.h"
#include "frontend/options.h"
#include "frontend/unit_mode.h"
#include "frontend/standard_streams.h"
#include "generator/unit_writer.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/text.h"

namespace quillon {

namespace {

// "quillon: 6426 classes read, 6426 units written, 0 entries skipped, 0.75 s"
std::u16string SummaryLine(const TArchiveRunCounts& counts, std::chrono::steady_clock::duration elapsed) {
  const auto centiseconds =
      (std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() + 5) / 10;
  const std::string hundredths = std::to_string(100 + centiseconds % 100).substr(1);
  return Ascii("quillon: " + std::to_string(counts.ClassesRead) + " classes read, " +
               std::to_string(counts.UnitsWritten) + " units written, " +
               std::to_string(counts.EntriesSkipped) + " entries skipped, " +
               std::to_string(centiseconds / 100) + "." + hundredths + " s");
}

// The fatal error line goes where the design puts it, standard output, and
// to standard error too, so that it shows when the listing is sent away.
void WriteFatalErrorLine(const std::u16string& line, bool listing) {
  if (listing) Console().WriteEscaped(line, true);
  if (!listing || !StandardErrorIsStandardOutput()) ErrorLine(line);
}

// Class-file or archive mode for the input; returns 0, or 2 when archive
// entries were skipped. Raises what reaches the driver's error guard.
int Convert(const TOptions& options, TextSink& listing) {
  const std::u16string& input = options.Arguments[0];
  const std::u16string output = options.Arguments.size() > 1 ? options.Arguments[1] : std::u16string();
  const unsigned threads = options.Jobs != 0 ? options.Jobs : std::max(1u, std::thread::hardware_concurrency());
  const bool archive = IsArchiveInput(input);
  if (archive || options.UnitName) {
    const auto started = std::chrono::steady_clock::now();
    const TArchiveRunCounts counts = options.UnitName
                                         ? RunUnitMode(*options.UnitName, options.Uses, input, output, threads, listing)
                                         : RunArchiveMode(input, output, threads, listing);
    if (archive && (options.Verbose || StandardErrorIsTerminal()))
      ErrorLine(SummaryLine(counts, std::chrono::steady_clock::now() - started));
    return counts.EntriesSkipped > 0 ? 2 : 0;
  }
  // Class-file mode: the unit goes to the current folder; a second
  // argument is not consulted.
  const TJavaFileClass java_class(input, listing);
  DumpJavaClass(java_class, std::u16string());
  return 0;
}

}  // namespace

int RunDriver(const std::vector<std::u16string>& args) {
  TOptions options;
  std::optional<int> status;
  if (args.empty()) {
    Console().WriteEscaped(kUsageLine, true);
    status = 0;
  } else {
    TOptionsResult parsed = ParseOptions(args);
    options = std::move(parsed.Options);
    if (!parsed.Error.empty()) {
      ErrorLine(parsed.Error);
      ErrorLine(u"Try 'quillon --help'.");
      return 1;
    }
    if (options.Help) {
      Console().Write(HelpText());
      status = 0;
    } else if (options.Version) {
      Console().WriteEscaped(VersionLine(), true);
      status = 0;
    } else if (!options.Uses.empty() && !options.UnitName) {
      ErrorLine(u"quillon: option '--uses' needs '--unit'");
      ErrorLine(u"Try 'quillon --help'.");
      return 1;
    } else if (options.Arguments.empty()) {
      Console().WriteEscaped(kUsageLine, true);
      status = 0;
    }
  }

  // -q silences the listing of a conversion; help, version and usage still print.
  bool listing = true;
  if (!status) {
    listing = !options.NoListing;
    NullSink no_listing;
    try {
      status = Convert(options, listing ? static_cast<TextSink&>(Console()) : no_listing);
    } catch (const Exception& error) {
      WriteFatalErrorLine(u"!Error: " + Ascii(error.KindName()) + u": " + error.Message(), listing);
      status = 1;
    } catch (const std::bad_alloc&) {
      WriteFatalErrorLine(std::u16string(u"!Error: EOutOfMemory: ") + kMsgOutOfMemory, listing);
      status = 1;
    }
  }
  Console().Flush();
  if (StandardOutputFailed(listing)) status = 1;
  return *status;
}

}  // namespace quillon
