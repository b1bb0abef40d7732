#include "frontend/unit_mode.h"

#include <algorithm>
#include <unordered_set>

#include "classfile/class_file.h"
#include "frontend/output_folder.h"
#include "frontend/run_output.h"
#include "frontend/run_plan.h"
#include "generator/types/type_mapping.h"
#include "frontend/used_unit_file.h"
#include "generator/unit/library_unit.h"
#include "generator/unit/unit_reader.h"
#include "support/errors.h"
#include "support/escape.h"
#include "support/failure.h"
#include "support/text.h"

namespace quillon {

class TLibrarySink::TAddDigest final : public TCommitStep {
 public:
  TAddDigest(TLibrarySink& sink, std::u16string entry, std::optional<TClassDigest> digest)
      : sink_(sink), entry_(std::move(entry)), digest_(std::move(digest)) {}
  void Commit() override {
    if (!digest_) return;
    std::u16string internal_name = digest_->InternalName;
    const bool replaced = sink_.unit_.AddDigest(std::move(digest_));
    sink_.Added(std::move(internal_name), entry_, replaced);
  }

 private:
  TLibrarySink& sink_;
  std::u16string entry_;
  std::optional<TClassDigest> digest_;
};

TLibrarySink::TLibrarySink(TLibraryUnit& AUnit, std::u16string AUnitFile, TRunOutput* AOutput)
    : unit_(AUnit), unit_file_(std::move(AUnitFile)), output_(AOutput) {}

std::unique_ptr<TCommitStep> TLibrarySink::Convert(const TJavaFileClass& AClass) {
  return std::make_unique<TAddDigest>(*this, AClass.FileName(), TLibraryUnit::Digest(AClass));
}

const std::u16string& TLibrarySink::EntryOf(const std::u16string& AClass) const {
  static const std::u16string none;
  const auto found = entries_.find(AClass);
  return found != entries_.end() ? found->second : none;
}

void TLibrarySink::Added(std::u16string AInternalName, const std::u16string& AEntry, bool AReplaced) {
  if (AReplaced && output_ != nullptr)
    output_->Note(u"quillon: " + EscapeForReport(unit_file_) + u": class " + EscapeForReport(AInternalName) + u" of " +
                  EscapeForReport(AEntry) + u" replaces that of " + EscapeForReport(entries_[AInternalName]));
  entries_[std::move(AInternalName)] = AEntry;
}

void TLibrarySink::TakeClassesOf(TLibrarySink& AOther) {
  AOther.unit_.MoveClassesTo(unit_, [&](const std::u16string& name, bool replaced) {
    Added(name, AOther.EntryOf(name), replaced);
  });
}

namespace {

// "--uses UNIT=ARCHIVE", as reports name the option.
std::u16string OptionText(const TUsesOption& AUses) {
  return u"--uses " + EscapeForReport(AUses.UnitName) + u"=" + EscapeForReport(AUses.ArchivePath);
}

// The names the unit `AUses.UnitName`, made from `AUses.ArchivePath`, gives
// the classes of that archive: read from the unit as an earlier run wrote it
// (`AFile`, its file in the output folder), so that this unit names them as
// that one does whatever options made it; worked out from the archive as
// --unit would when there is no such file, and when the file is not such a
// unit made from that archive, which standard error then says. Classes the
// unit declares but the archive does not hold (its declarations of classes
// from outside) are not its own. Entries that fail were reported when that
// unit was made; here they are passed over, and nothing of the archive is
// listed.
TLibraryNames NamesOfUnit(const TRunPlan& APlan, const TUsesOption& AUses, TUsedUnitFile AFile,
                          const std::u16string& AFilePath, TRunOutput& AOutput) {
  TLibraryUnit unit(AUses.UnitName);
  TLibrarySink sink(unit, AUses.UnitName, nullptr);
  TQuietOutput quiet(AOutput);
  TArchiveRunCounts counts;
  RunClassPipeline(APlan, {AUses.ArchivePath, ArchiveKindOf(AUses.ArchivePath), false}, sink, quiet, counts);
  const std::vector<std::u16string> own = unit.InputClasses();
  std::u16string problem = std::move(AFile.Problem);
  if (AFile.Declarations) {
    // A unit of another archive, or of an older version of this one.
    const std::unordered_set<std::u16string> held(own.begin(), own.end());
    const std::unordered_set<std::u16string> outside(AFile.Declarations->Outside.begin(),
                                                     AFile.Declarations->Outside.end());
    for (const TDeclaredClass& declared : AFile.Declarations->Classes) {
      const std::u16string& name = declared.InternalName;
      if (held.count(name) != 0 || outside.count(name) != 0) continue;
      problem = u"is not a unit made from " + EscapeForReport(AUses.ArchivePath) + u" (it declares " +
                EscapeForReport(name) + u", which that archive does not hold)";
      break;
    }
    if (problem.empty()) return TLibraryNames::Given(std::move(AFile.Declarations->Classes)).Only(own);
  }
  if (!problem.empty())
    AOutput.Note(u"quillon: " + OptionText(AUses) + u": " + EscapeForReport(AFilePath) + u" " + problem +
                 u"; the names of " + EscapeForReport(AUses.UnitName) + u" are taken from " +
                 EscapeForReport(AUses.ArchivePath));
  return unit.Names().Only(own);
}

}  // namespace

TBaseNames EarlierNames(const TOutputFolder& AFolder, const std::u16string& AUnitName, TRunOutput& AOutput) {
  TBaseNames names;
  const std::u16string path = AFolder.UnitPath(AUnitName + u".pas");
  TUsedUnitFile file = ReadUsedUnitFile(path, AUnitName);
  if (!file.Problem.empty())
    AOutput.Note(u"quillon: --keep-names: " + EscapeForReport(path) + u" " + file.Problem +
                 u"; its classes are named by the rule");
  if (file.Declarations)
    for (TDeclaredClass& declared : file.Declarations->Classes)
      names.emplace(std::move(declared.InternalName), std::move(declared.Base));
  return names;
}

void UseUnits(TLibraryUnit& AUnit, std::vector<std::pair<std::u16string, std::shared_ptr<const TLibraryNames>>> AUses,
              TRunOutput& AOutput) {
  // A class two used units hold is taken from the unit whose name comes
  // first (ordinal, ignoring case), whatever the order they were given in.
  std::sort(AUses.begin(), AUses.end(),
            [](const auto& a, const auto& b) { return FoldedText(a.first) < FoldedText(b.first); });
  std::map<std::u16string, std::u16string> provider;  // class -> unit
  for (auto& [unit, names] : AUses) {
    for (const std::u16string& name : names->InternalNames()) {
      const auto [first, added] = provider.try_emplace(name, unit);
      if (!added)
        AOutput.Note(u"quillon: " + EscapeForReport(name) + u" is in " + EscapeForReport(first->second) + u" and " +
                     EscapeForReport(unit) + u"; the unit uses " + EscapeForReport(first->second) + u"'s");
    }
    AUnit.UseUnit(unit, std::move(names));
  }
}

void SaveLibraryUnit(const TRunPlan& APlan, TLibrarySink& ASink, const std::u16string& AFileName,
                     TOutputFolder& AFolder, TRunOutput& AOutput, TArchiveRunCounts& ACounts) {
  std::size_t outside = 0;
  // Written as it is made: a unit of a large input runs to tens of megabytes.
  const TLibraryUnit::TText text = ASink.Unit().TakeText(APlan.Threads, &outside);
  for (const std::u16string& name : text.WithoutMembers()) {
    // Its members are lost as a skipped entry's would be.
    AOutput.Note(u"quillon: " + EscapeForReport(AFolder.UnitPath(AFileName)) + u": class " + EscapeForReport(name) +
                 u" of " + EscapeForReport(ASink.EntryOf(name)) + u" is declared without members: " +
                 Ascii(EOutOfMemory(kMsgOutOfMemory).KindName()) + u": " + EscapeForReport(kMsgOutOfMemory));
    ++ACounts.EntriesSkipped;
  }
  for (const std::u16string& name : text.FromOutside()) {
    // An android class of its own next to the bridge's takes no activity,
    // view or context an app has: say which map binds the bridge's.
    if (!name.starts_with(u"android/")) continue;
    const std::u16string dotted = DottedClassName(name);
    std::u16string_view prefix;
    std::u16string_view bridge_unit = u"<the bridge's unit>";
    for (const TPackageUnit& row : BridgeUnitSuggestions)
      if (dotted.starts_with(row.Prefix) && row.Prefix.size() > prefix.size()) {
        prefix = row.Prefix;
        bridge_unit = row.Unit;
      }
    if (prefix.empty()) prefix = std::u16string_view(dotted).substr(0, dotted.rfind(u'.') + 1);
    AOutput.Note(u"quillon: " + EscapeForReport(AFolder.UnitPath(AFileName)) + u": " + EscapeForReport(dotted) +
                 u" is declared without members; --map " + std::u16string(prefix) + u"=" + std::u16string(bridge_unit) +
                 u" takes the bridge's own");
  }
  AFolder.Save(AFileName, [&](const TByteWriter& write) { text.Write(write); });
  ACounts.OutsideClasses += static_cast<std::int64_t>(outside);
  ACounts.UnitsWritten += 1;
}

TArchiveRunCounts RunUnitMode(const TRunPlan& APlan, TRunOutput& AOutput) {
  // The names were checked with the options.
  const std::u16string& unit_name = *APlan.UnitName;
  const std::u16string file_name = unit_name + u".pas";
  TOutputFolder folder(APlan.OutputPath);
  folder.Check();

  // The used units' files first: one that uses this unit refuses the run
  // before any archive is read. Two units that use each other compile in no
  // order.
  std::vector<std::pair<std::u16string, TUsedUnitFile>> files;
  for (const TUsesOption& option : APlan.Uses) {
    try {
      std::u16string path = folder.UnitPath(option.UnitName + u".pas");
      TUsedUnitFile file = ReadUsedUnitFile(path, option.UnitName);
      if (file.Uses && std::any_of(file.Uses->begin(), file.Uses->end(),
                                   [&](const std::u16string& used) { return SameText(used, unit_name); }))
        throw ERefusedRun(u"quillon: " + OptionText(option) + u": " + EscapeForReport(path) + u" uses " + unit_name +
                          u", the unit being written, and two units cannot use each other; convert " +
                          EscapeForReport(APlan.Input) + u" and " + EscapeForReport(option.ArchivePath) +
                          u" in one run with --each, or as one archive with --unit");
      files.emplace_back(std::move(path), std::move(file));
    } catch (const ERefusedRun&) {
      throw;
    } catch (...) {
      TFailure failure = CurrentFailure();
      failure.Message = u"--uses " + option.UnitName + u"=" + option.ArchivePath + u": " + failure.Message;
      throw TCarriedError(std::move(failure));
    }
  }

  std::vector<std::pair<std::u16string, std::shared_ptr<const TLibraryNames>>> uses;
  for (std::size_t i = 0; i < APlan.Uses.size(); ++i) {
    const TUsesOption& option = APlan.Uses[i];
    try {
      uses.emplace_back(option.UnitName, std::make_shared<const TLibraryNames>(NamesOfUnit(
                                              APlan, option, std::move(files[i].second), files[i].first, AOutput)));
    } catch (...) {
      // The archive's own message does not say which option named it.
      TFailure failure = CurrentFailure();
      failure.Message = u"--uses " + option.UnitName + u"=" + option.ArchivePath + u": " + failure.Message;
      throw TCarriedError(std::move(failure));
    }
  }

  TLibraryUnit unit(unit_name);
  unit.SetUnitMap(&APlan.Map);
  if (APlan.KeepNames) unit.SetEarlierNames(EarlierNames(folder, unit_name, AOutput));
  UseUnits(unit, std::move(uses), AOutput);
  TArchiveRunCounts counts;
  TLibrarySink sink(unit, folder.UnitPath(file_name), &AOutput);
  RunClassPipeline(APlan, {APlan.Input, APlan.Kind}, sink, AOutput, counts);
  SaveLibraryUnit(APlan, sink, file_name, folder, AOutput, counts);
  return counts;
}

}  // namespace quillon
