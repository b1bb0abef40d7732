/*
 * Checks the unit names that --unit, --uses, --map and --unit-prefix give, before anything is
 * read. CheckUnitOptions goes through the options in a fixed order and returns the first problem
 * as a whole "quillon: <option>: <why>" line. It passes each name to UnitNameProblem with the role
 * that option gives it. UnitNameProblem splits a name at its dots, checks each part, then the
 * length, the reserved units for that role and, for units that have a file, whether this system
 * can make that file.
 */
#include "frontend/unit_options.h"

#include <set>

#include "generator/naming/reserved_units.h"
#include "generator/types/pascal_text.h"
#include "generator/types/reserved_words.h"
#include "platform/file_names.h"
#include "support/text.h"

namespace quillon {

namespace {

// True for a non-empty run of ASCII letters, "_" and digits that does not start with a digit: "a9"
// and "_x" pass, "9a" and "" fail.
bool IsAsciiIdentifier(std::u16string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    if (!letter && !(i > 0 && c >= u'0' && c <= u'9')) return false;
  }
  return true;
}

// The bridge's unit that every generated unit uses already.
constexpr std::u16string_view kBridgeBaseUnit = u"AndroidAPI.JNIBridge";

}  // namespace

std::u16string UnitNameProblem(std::u16string_view name, TUnitRole role) {
  // Only names longer than ".pas" are checked here: "Lib.pas" reports "Lib", while ".pas" alone
  // fails later on its empty first part.
  if (name.size() > 4 && SameText(name.substr(name.size() - 4), u".pas"))
    return u"a unit name is given without \".pas\" (" + std::u16string(name.substr(0, name.size() - 4)) + u")";
  // Each part between dots is checked in turn, so "A..B", a leading dot or a trailing dot fails on
  // an empty part.
  for (std::u16string_view rest = name;;) {
    const std::size_t dot = rest.find(u'.');
    const std::u16string_view segment = rest.substr(0, dot);
    if (!IsAsciiIdentifier(segment))
      return u"not a Pascal unit name (ASCII letters, digits and \"_\", in parts joined by \".\")";
    if (IsReservedKeyword(segment)) return u"\"" + std::u16string(segment) + u"\" is a reserved word";
    if (dot == std::u16string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  // Its file, "<name>.pas", is a file name like any other.
  if (name.size() + 4 > kMaxPascalName) return u"longer than a unit's file name can be (251 characters)";
  // Run-time library names are refused in every role. Bridge names are refused except for --map,
  // and even --map refuses the bridge's base unit.
  switch (ReservedUnitKind(name)) {
    case TReservedUnit::RunTime: return u"the name of a unit of the Pascal run-time library";
    case TReservedUnit::Bridge:
      if (role != TUnitRole::Mapped) return u"the name of a unit of the Android JNI bridge";
      if (SameText(name, kBridgeBaseUnit)) return u"the bridge's own unit, which every unit uses already";
      break;
    case TReservedUnit::None: break;
  }
  // A unit written or read has a file, which this system must be able to make.
  if (role != TUnitRole::Mapped)
    if (const std::u16string problem = UnitFileNameProblem(name); !problem.empty())
      return u"no file of that unit name can be made here (" + problem + u")";
  return {};
}

std::u16string UnitFileNameProblem(std::u16string_view AUnitName) {
  return platform::FileNameProblem(std::u16string(AUnitName) + u".pas");
}

// Rules that join options come first, then the prefix, --unit, each --map and each --uses in
// order.
std::u16string CheckUnitOptions(const TOptions& AOptions) {
  const auto problem_of = [](std::u16string_view name, TUnitRole role, const std::u16string& shown) {
    const std::u16string problem = UnitNameProblem(name, role);
    return problem.empty() ? problem : u"quillon: " + shown + u": " + problem;
  };
  if (AOptions.Each && AOptions.UnitName) return u"quillon: options '--each' and '--unit' do not go together";
  if (AOptions.KeepNames && !AOptions.Each && !AOptions.UnitName)
    return u"quillon: option '--keep-names' goes with '--unit' or '--each'";
  // "x" stands for a name after the prefix: "Lib." is checked as "Lib.x" and "Lib" as "Libx". An
  // empty prefix is not checked.
  if (AOptions.Each && !AOptions.UnitPrefix.empty()) {
    // The prefix with a name after it must be a unit name.
    if (std::u16string problem =
            problem_of(AOptions.UnitPrefix + u"x", TUnitRole::Written, u"--unit-prefix " + AOptions.UnitPrefix);
        !problem.empty())
      return problem;
  }
  if (AOptions.UnitName) {
    if (std::u16string problem = problem_of(*AOptions.UnitName, TUnitRole::Written, u"--unit " + *AOptions.UnitName);
        !problem.empty())
      return problem;
  }
  for (const TUnitMapEntry& map : AOptions.Maps) {
    const std::u16string shown = u"--map " + map.Prefix + u"=" + map.Unit;
    // The prefix is a dotted class or package name ("android." or one class).
    std::u16string_view prefix = map.Prefix;
    // Only one trailing dot is dropped: "android." becomes "android", while "." becomes empty and
    // then fails.
    if (prefix.ends_with(u'.')) prefix.remove_suffix(1);
    for (std::u16string_view rest = prefix;;) {
      const std::size_t dot = rest.find(u'.');
      if (!IsAsciiIdentifier(rest.substr(0, dot)))
        return u"quillon: " + shown + u": the prefix is no dotted class or package name";
      if (dot == std::u16string_view::npos) break;
      rest.remove_prefix(dot + 1);
    }
    if (std::u16string problem = problem_of(map.Unit, TUnitRole::Mapped, shown); !problem.empty()) return problem;
    if (AOptions.UnitName && SameText(map.Unit, *AOptions.UnitName))
      return u"quillon: " + shown + u": a unit cannot use itself";
  }
  std::set<std::u16string> named;  // in one letter case
  for (const TUsesOption& uses : AOptions.Uses) {
    const std::u16string shown = u"--uses " + uses.UnitName + u"=" + uses.ArchivePath;
    if (std::u16string problem = problem_of(uses.UnitName, TUnitRole::Used, shown); !problem.empty()) return problem;
    if (AOptions.UnitName && SameText(uses.UnitName, *AOptions.UnitName))
      return u"quillon: " + shown + u": a unit cannot use itself";
    // Names are compared folded, so "lib" given after "Lib" is refused as named twice.
    if (!named.insert(FoldedText(uses.UnitName)).second)
      return u"quillon: " + shown + u": " + uses.UnitName + u" is named twice";
  }
  return {};
}

}  // namespace quillon
