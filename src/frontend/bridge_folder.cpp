#include "frontend/bridge_folder.h"

#include <algorithm>
#include <array>
#include <map>

#include "generator/naming/bridge_unit_scanner.h"
#include "generator/naming/bridge_units.h"
#include "generator/naming/reserved_units.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "support/escape.h"
#include "support/errors.h"
#include "support/paths.h"
#include "support/text.h"

namespace quillon {

namespace {

constexpr std::u16string_view kUnitExtension = u".pas";

std::u16string Hex2(unsigned byte) {
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  return {u'0', u'x', kDigits[(byte >> 4) & 15], kDigits[byte & 15]};
}

// Why the scanner's file is no unit to take; empty when it is one.
std::u16string ScanProblem(const TBridgeUnitScanner& scanner) {
  switch (scanner.State()) {
    case TBridgeUnitScanner::TState::NotText:
      return std::u16string(scanner.Utf8() ? u"not UTF-8 text" : u"not Windows-1252 text") + u" (byte " +
             Hex2(scanner.BadByte()) + u" at offset " + Ascii(std::to_string(scanner.BadOffset())) + u")";
    case TBridgeUnitScanner::TState::NotUnit: return u"no unit (it does not start with a unit line)";
    case TBridgeUnitScanner::TState::TooMany:
      return u"the folder's units would declare more than " + Ascii(std::to_string(kMaxBridgeClasses)) +
             u" classes, or names of more than " + Ascii(std::to_string(kMaxBridgeChars)) + u" characters";
    case TBridgeUnitScanner::TState::Reading:
    case TBridgeUnitScanner::TState::Done: break;
  }
  return {};
}

// Reads one file into the scanner, up to the cap; the reason it cannot be
// taken, empty when it was read.
std::u16string ScanFile(const std::u16string& path, TBridgeUnitScanner& scanner) {
  platform::TSystemError error;
  platform::TFile file = platform::TFile::OpenForReading(path, error);
  if (error) return error.Message();
  if (!file.IsRegular()) return u"not a regular file";
  const std::u16string too_large = u"larger than " + Ascii(std::to_string(kMaxBridgeFileBytes >> 20)) + u" MiB";
  if (file.Size() > kMaxBridgeFileBytes) return too_large;
  std::array<std::uint8_t, 64 * 1024> buffer;
  std::int64_t total = 0;
  for (;;) {
    const std::int64_t got = file.ReadNext(buffer.data(), buffer.size(), error);
    if (got < 0) return error.Message();
    if (got == 0) break;
    total += got;
    // A file that grows while it is read is held to the cap all the same.
    if (total > kMaxBridgeFileBytes) return too_large;
    if (!scanner.Feed(buffer.data(), static_cast<std::size_t>(got))) break;
  }
  scanner.Finish();
  return ScanProblem(scanner);
}

}  // namespace

TBridgeFolder ReadBridgeFolder(std::u16string_view AFolder, std::u16string& AProblem) {
  TBridgeFolder result;
  const std::u16string shown = EscapeForReport(AFolder);
  if (HasInvalidPathChars(AFolder)) {
    AProblem = u"quillon: --bridge " + shown + u": " + kMsgInvalidCharsInPath;
    return result;
  }
  platform::TSystemError error;
  std::vector<platform::TFolderEntry> entries = platform::ListFolder(AFolder, error);
  if (error) {
    AProblem = u"quillon: --bridge " + shown + u": " + error.Message();
    return result;
  }
  // In the order of their names, so that the run is the same whatever order
  // the folder lists them in.
  std::sort(entries.begin(), entries.end(),
            [](const platform::TFolderEntry& a, const platform::TFolderEntry& b) { return a.Name < b.Name; });
  auto units = std::make_shared<TBridgeUnits>();
  std::map<std::u16string, std::u16string> files_of;  // folded unit name -> its file
  std::size_t classes = 0;
  std::size_t chars = 0;
  for (const platform::TFolderEntry& entry : entries) {
    if (entry.Kind == platform::TPathKind::Folder || entry.Name.size() <= kUnitExtension.size() ||
        !SameText(std::u16string_view(entry.Name).substr(entry.Name.size() - kUnitExtension.size()), kUnitExtension))
      continue;
    const auto pass_over = [&](const std::u16string& why) {
      result.Notes.push_back(u"quillon: --bridge: passed over " + EscapeForReport(entry.Name) + u": " + why);
    };
    if (HasInvalidPathChars(entry.Name)) {
      pass_over(kMsgInvalidCharsInFileName);
      continue;
    }
    // A pipe would hold the run up at its opening.
    if (entry.Kind != platform::TPathKind::File) {
      pass_over(u"not a regular file");
      continue;
    }
    TBridgeUnitScanner scanner(kMaxBridgeClasses - classes, kMaxBridgeChars - chars);
    if (const std::u16string why = ScanFile(CombinePath(AFolder, entry.Name), scanner); !why.empty()) {
      pass_over(why);
      continue;
    }
    const std::u16string& unit = scanner.UnitName();
    // A uses clause finds a unit by its file's name.
    const std::u16string_view file_unit =
        std::u16string_view(entry.Name).substr(0, entry.Name.size() - kUnitExtension.size());
    if (!SameText(file_unit, unit)) {
      pass_over(u"it holds the unit " + EscapeForReport(unit) + u", which no uses clause finds in it");
      continue;
    }
    if (ReservedUnitKind(unit) != TReservedUnit::Bridge) {
      pass_over(u"the unit " + EscapeForReport(unit) + u" is none of the bridge's (AndroidAPI.JNIBridge, Androidapi.*)");
      continue;
    }
    const auto [earlier, first] = files_of.try_emplace(FoldedText(unit), entry.Name);
    if (!first) {
      pass_over(u"the unit " + EscapeForReport(unit) + u" is in " + EscapeForReport(earlier->second) + u" already");
      continue;
    }
    // A unit that tags no interface (a unit of the bridge that imports no
    // class) says nothing of the classes the table guesses for it.
    if (scanner.Classes().empty()) continue;
    classes += scanner.Classes().size();
    chars += scanner.Chars();
    units->AddUnit(unit, scanner.Classes());
  }
  if (units->UnitCount() == 0) {
    result.Notes.push_back(u"quillon: --bridge " + shown +
                           u": no unit in it tags an interface with [JavaSignature]; classes are placed as without it");
    return result;
  }
  result.Units = std::move(units);
  return result;
}

}  // namespace quillon
