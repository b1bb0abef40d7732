/*
 * Turns a command line into TOptions. Each argument that starts with "-" is looked up by its long
 * or short name in one table, and its value comes either attached to it or from the next argument.
 * Apply checks that value, stores it, and returns an error line if it is bad. Parsing stops at the
 * first error, at "--", or at the first word that is not an option; the words after that become
 * Arguments, which are then checked for stray options and for how many there are. HelpText walks
 * the same table, so the help lists the options in table order.
 */
#include "frontend/options.h"

#include <optional>
#include <string_view>
#include <utility>

#include "support/text.h"

namespace quillon {

namespace {

// The names Apply switches on, one per row of kOptionTable.
enum class TOptionId {
  Help, Version, NoListing, Verbose, Jobs, Unit, Uses, Each, UnitPrefix, KeepNames, Map, Bridge, Include, Exclude,
  PublicOnly
};

// One row of the option table: a non-empty Value tells take that the option needs a value, and an
// empty one that it must have none.
struct TOptionSpec {
  TOptionId Id;
  char16_t Short;  // 0 when the option has no short form
  std::u16string_view Long;
  std::u16string_view Value;  // the value's name in the help text; empty for a flag
  std::u16string_view Help;
};

// In the order the help text lists them.
constexpr TOptionSpec kOptionTable[] = {
    {TOptionId::Help, u'h', u"help", u"", u"show this help and exit"},
    {TOptionId::Version, 0, u"version", u"", u"show the program's version and exit"},
    {TOptionId::NoListing, u'q', u"no-listing", u"", u"write the units only, no listing on standard output"},
    {TOptionId::Verbose, u'v', u"verbose", u"",
     u"end an archive run with a summary line on standard error"},
    {TOptionId::Jobs, u'j', u"jobs", u"N", u"convert on N threads (default: one per processor; 1: no threads)"},
    {TOptionId::Unit, 0, u"unit", u"NAME", u"write one unit NAME.pas for every class of the input"},
    {TOptionId::Uses, 0, u"uses", u"UNIT=ARCHIVE",
     u"the classes of ARCHIVE are declared in the unit UNIT (repeatable)"},
    {TOptionId::Each, 0, u"each", u"",
     u"one unit per archive of ARCHIVE... OUTPUTPATH (a folder: its archives), in dependency order"},
    {TOptionId::UnitPrefix, 0, u"unit-prefix", u"PREFIX", u"with --each: what the units' names start with (Lib.)"},
    {TOptionId::KeepNames, 0, u"keep-names", u"",
     u"with --unit or --each: every class keeps the Pascal name the unit of an earlier run in OUTPUTPATH gave it"},
    {TOptionId::Map, 0, u"map", u"PREFIX=UNIT",
     u"classes whose dotted name starts with PREFIX (a package ending in \".\", or one class) are declared in "
     u"the unit UNIT (repeatable)"},
    {TOptionId::Bridge, 0, u"bridge", u"FOLDER",
     u"learn from the bridge's units in FOLDER (its .pas files) which Java class each of their names stands for"},
    {TOptionId::Include, 0, u"include", u"GLOB",
     u"convert only the classes whose dotted name matches (repeatable; * within a part, ** across parts)"},
    {TOptionId::Exclude, 0, u"exclude", u"GLOB", u"leave out the classes whose dotted name matches (repeatable)"},
    {TOptionId::PublicOnly, 0, u"public-only", u"", u"convert only public classes, no anonymous or local ones"},
};

// Linear search by exact name. The name is the text between "--" and any "=", so "--unit=X" looks
// up "unit", and "--=x" looks up the empty name and finds nothing.
const TOptionSpec* FindLong(std::u16string_view name) {
  for (const TOptionSpec& spec : kOptionTable)
    if (spec.Long == name) return &spec;
  return nullptr;
}

// Rows with Short 0 are skipped so that a long-only option is never matched by a zero letter.
const TOptionSpec* FindShort(char16_t letter) {
  for (const TOptionSpec& spec : kOptionTable)
    if (spec.Short != 0 && spec.Short == letter) return &spec;
  return nullptr;
}

// "A=B" with neither side empty, as its two sides.
std::optional<std::pair<std::u16string, std::u16string>> SplitAtEquals(const std::u16string& value) {
  // Splits at the first '=', so "a=b=c" gives "a" and "b=c".
  const std::size_t equals = value.find(u'=');
  // "=x" (equals at 0), "x" (no equals) and "x=" (equals last) are all refused.
  if (equals == 0 || equals == std::u16string::npos || equals + 1 == value.size()) return std::nullopt;
  return std::make_pair(value.substr(0, equals), value.substr(equals + 1));
}

std::u16string Quoted(std::u16string_view text) {
  std::u16string quoted(1, u'\'');
  quoted.append(text);
  quoted.push_back(u'\'');
  return quoted;
}

// Stores one option; returns the error line, empty when the value is good.
std::u16string Apply(TOptions& options, const TOptionSpec& spec, const std::u16string& value) {
  // Repeated options that hold one value (unit, unit-prefix, bridge, jobs) keep the last one; the
  // list options append.
  switch (spec.Id) {
    case TOptionId::Help: options.Help = true; break;
    case TOptionId::Version: options.Version = true; break;
    case TOptionId::NoListing: options.NoListing = true; break;
    case TOptionId::Verbose: options.Verbose = true; break;
    case TOptionId::Jobs: {
      unsigned jobs = 0;
      for (char16_t c : value) {
        // Only digits are taken. The bound is checked before each digit is added, so after "9999"
        // one more digit still fits (up to 99999), but a sixth digit, or "+3", is refused.
        if (c < u'0' || c > u'9' || jobs > 9999) return u"quillon: option '--jobs' needs a number from 1, not " + Quoted(value);
        jobs = jobs * 10 + (c - u'0');
      }
      // An empty value ("--jobs=") skips the loop and ends here with 0, as does "0".
      if (jobs == 0) return u"quillon: option '--jobs' needs a number from 1, not " + Quoted(value);
      options.Jobs = jobs;
      break;
    }
    case TOptionId::Unit:
      if (value.empty()) return u"quillon: option '--unit' needs a unit name";
      options.UnitName = value;
      break;
    case TOptionId::Include:
    case TOptionId::Exclude:
      if (value.empty()) return u"quillon: option '--" + std::u16string(spec.Long) + u"' needs a pattern";
      (spec.Id == TOptionId::Include ? options.Includes : options.Excludes).push_back(value);
      break;
    case TOptionId::PublicOnly: options.PublicOnly = true; break;
    case TOptionId::Each: options.Each = true; break;
    // Unlike --unit, an empty prefix ("--unit-prefix=") is accepted.
    case TOptionId::UnitPrefix: options.UnitPrefix = value; break;
    case TOptionId::KeepNames: options.KeepNames = true; break;
    case TOptionId::Map: {
      const auto pair = SplitAtEquals(value);
      if (!pair) return u"quillon: option '--map' needs PREFIX=UNIT, not " + Quoted(value);
      // Both sides come from SplitAtEquals, so neither is ever empty.
      options.Maps.push_back({pair->first, pair->second});
      break;
    }
    case TOptionId::Bridge:
      if (value.empty()) return u"quillon: option '--bridge' needs a folder";
      options.BridgeFolder = value;
      break;
    case TOptionId::Uses: {
      const auto pair = SplitAtEquals(value);
      if (!pair) return u"quillon: option '--uses' needs UNIT=ARCHIVE, not " + Quoted(value);
      options.Uses.push_back({pair->first, pair->second});
      break;
    }
  }
  return {};
}

}  // namespace

TOptionsResult ParseOptions(const std::vector<std::u16string>& args) {
  TOptionsResult result;
  TOptions& options = result.Options;
  // Shared with take, which advances it past a value that it reads from the next argument.
  std::size_t i = 0;
  // Stores an option; its value is the one attached to it ("--unit=X",
  // "-j2"), or else the next argument. False, with the error set, when it
  // cannot be taken.
  const auto take = [&](const TOptionSpec& spec, const std::u16string& shown,
                        std::optional<std::u16string> attached) {
    std::u16string value;
    // A flag given a value ("--help=x") is refused; grouped short flags never pass one, because
    // rest_is_value is only true for options that take a value.
    if (spec.Value.empty()) {
      if (attached) {
        result.Error = u"quillon: option " + Quoted(shown) + u" takes no value";
        return false;
      }
    } else if (attached) {
      value = std::move(*attached);
    } else if (i < args.size()) {
      // The next word is taken as it is, even when it starts with "-": "--unit -q" names the unit
      // "-q".
      value = args[i++];
    } else {
      result.Error = u"quillon: option " + Quoted(shown) + u" needs a value";
      return false;
    }
    // Always assigned, so a value that Apply accepts leaves Error empty.
    result.Error = Apply(options, spec, value);
    return result.Error.empty();
  };
  while (i < args.size()) {
    const std::u16string& arg = args[i];
    // The marker is consumed, so i points at the first argument.
    if (arg == u"--") {
      ++i;
      break;
    }
    // "-" alone and any word without a leading "-" stay in args (i is not advanced) and become the
    // first argument.
    if (arg.size() < 2 || arg[0] != u'-') break;  // the input: options end here
    ++i;
    if (arg[1] == u'-') {
      const std::size_t equals = arg.find(u'=');
      // For "--unit=X", equals is 6 and the name is the 4 characters "unit"; without "=", the rest
      // of the word is the name.
      const std::u16string_view name = std::u16string_view(arg).substr(2, equals == std::u16string::npos
                                                                              ? std::u16string::npos
                                                                              : equals - 2);
      const TOptionSpec* spec = FindLong(name);
      // Error lines show the option without its value.
      const std::u16string shown = u"--" + std::u16string(name);
      if (spec == nullptr) {
        result.Error = u"quillon: unknown option " + Quoted(shown);
        return result;
      }
      // An attached value may be empty ("--unit="); Apply then decides whether that is allowed.
      if (!take(*spec, shown,
                equals == std::u16string::npos ? std::nullopt : std::optional(arg.substr(equals + 1))))
        return result;
      continue;
    }
    // A group of short flags: "-q", "-qv"; one that takes a value ends the
    // group and takes the rest of it ("-j2") or the next argument ("-j 2").
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const TOptionSpec* spec = FindShort(arg[k]);
      const std::u16string shown = std::u16string(u"-") + arg[k];
      if (spec == nullptr) {
        result.Error = u"quillon: unknown option " + Quoted(shown);
        return result;
      }
      // "-j2": at k=1 the rest "2" is the value. "-qj": j is last, so its value comes from the
      // next argument.
      const bool rest_is_value = !spec->Value.empty() && k + 1 < arg.size();
      if (!take(*spec, shown, rest_is_value ? std::optional(arg.substr(k + 1)) : std::nullopt)) return result;
      // A value-taking letter has used up the rest of the group, or has no rest, so no letters
      // follow it.
      if (!spec->Value.empty()) break;
    }
  }
  // True when the word just before the arguments is "--".
  const bool ended_by_marker = i > 0 && args[i - 1] == u"--";
  options.Arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  // An option after the input would otherwise be taken for the output path,
  // and a word after the output path would be ignored without a word.
  if (!ended_by_marker) {
    // Starts at the second argument: the first one can only start with "-" if it is "-" alone or
    // if "--" came before it.
    for (std::size_t k = 1; k < options.Arguments.size(); ++k) {
      const std::u16string& arg = options.Arguments[k];
      if (arg.size() >= 2 && arg[0] == u'-') {
        result.Error = u"quillon: options come before the input";
        return result;
      }
    }
  }
  // --each needs at least one archive plus the output path, so a single argument is refused; no
  // arguments at all is left for the caller.
  if (options.Each) {
    if (options.Arguments.size() == 1) result.Error = u"quillon: option '--each' needs archives and an output path";
  } else if (options.Arguments.size() > 2) {
    result.Error = u"quillon: more than one output path: " + Quoted(options.Arguments[2]);
  }
  return result;
}

std::u16string HelpText() {
  // Pads the left part to column 28 so that the help texts line up; a longer left part gets one
  // space instead, e.g. "  -j, --jobs N" (14 characters) is padded to 28.
  const auto row = [](std::u16string left, std::u16string_view help) {
    constexpr std::size_t kHelpColumn = 28;
    if (left.size() < kHelpColumn) left.resize(kHelpColumn, u' ');
    else left += u' ';
    return left + std::u16string(help) + u"\n";
  };
  std::u16string text = std::u16string(kUsageLine) + u"\n";
  for (const TOptionSpec& spec : kOptionTable) {
    std::u16string left = u"  ";
    // "-h, " and four spaces are the same width, so all the "--" names start in one column.
    left += spec.Short != 0 ? std::u16string{u'-', spec.Short, u',', u' '} : std::u16string(4, u' ');
    left += u"--";
    left += spec.Long;
    if (!spec.Value.empty()) {
      left.push_back(u' ');
      left.append(spec.Value);
    }
    text += row(std::move(left), spec.Help);
  }
  // "--" has no row in the table, so its line is added by hand.
  text += row(u"      --", u"end of the options: the next word is the input, even if it starts with \"-\"");
  return text;
}

// The four version parts are joined with dots after the name; if any one of the macros is missing,
// only the name is shown.
std::u16string VersionLine() {
#if defined(QUILLON_VERSION_MAJOR) && defined(QUILLON_VERSION_MINOR) && defined(QUILLON_VERSION_PATCH) && \
    defined(QUILLON_VERSION_TWEAK)
  return u"quillon " + Ascii(std::to_string(QUILLON_VERSION_MAJOR) + "." + std::to_string(QUILLON_VERSION_MINOR) +
                             "." + std::to_string(QUILLON_VERSION_PATCH) + "." +
                             std::to_string(QUILLON_VERSION_TWEAK));
#else
  return u"quillon";
#endif
}

}  // namespace quillon
