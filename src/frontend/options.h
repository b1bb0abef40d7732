#pragma once
// The command line: GNU-style options before the input, then the input and
// the output path. Parsing only; the driver decides what each option does.

#include <optional>
#include <string>
#include <vector>

#include "generator/naming/unit_map.h"

namespace quillon {

inline constexpr char16_t kUsageLine[] = u"usage: Quillon <.class|.jar> [outputpath]";

// One `--uses UNIT=ARCHIVE`: the classes of ARCHIVE are declared in UNIT.
struct TUsesOption {
  std::u16string UnitName;
  std::u16string ArchivePath;
  bool operator==(const TUsesOption&) const = default;
};

struct TOptions {
  bool Help = false;
  bool Version = false;
  bool NoListing = false;
  bool Verbose = false;
  // Threads that convert entries; 0 means one per processor.
  unsigned Jobs = 0;
  std::optional<std::u16string> UnitName;
  // Each-archive mode: the arguments are archives (or folders of them), then
  // the output path; the units' names start with UnitPrefix.
  bool Each = false;
  std::u16string UnitPrefix = u"Lib.";
  // With --unit or --each: classes keep the names the units of an earlier
  // run in the output folder gave them.
  bool KeepNames = false;
  std::vector<TUsesOption> Uses;
  // Units that declare classes of the input's outside: `--map PREFIX=UNIT`.
  std::vector<TUnitMapEntry> Maps;
  // The folder of the user's copy of the bridge's units: `--bridge FOLDER`.
  std::optional<std::u16string> BridgeFolder;
  // Which classes of an archive are converted.
  std::vector<std::u16string> Includes;
  std::vector<std::u16string> Excludes;
  bool PublicOnly = false;
  // The input and the output path (each-archive mode: the inputs, then the
  // output path).
  std::vector<std::u16string> Arguments;
};

struct TOptionsResult {
  TOptions Options;
  // Empty when the command line is well formed; otherwise the line to show
  // on standard error ("quillon: unknown option '--x'").
  std::u16string Error;
};

// Reads options until the first argument that is not one ("-" alone is an
// argument: the usual name for standard input) or until "--"; everything
// from there on is an argument, even when it starts with "-". Short flags
// may be grouped ("-qv"); a long option's value may follow as the next
// argument or after "=". An option after the input (unless "--" came first)
// and a third argument are errors.
TOptionsResult ParseOptions(const std::vector<std::u16string>& args);

// The help text: the usage line, then one line per option, each ended by a
// line break.
std::u16string HelpText();

// "quillon 1.4.0.0": the program's name and the build's version.
std::u16string VersionLine();

}  // namespace quillon
