#include "frontend/each_mode.h"

#include <algorithm>
#include <memory>
#include <map>
#include <set>
#include <vector>

#include "frontend/dependency_order.h"
#include "frontend/output_folder.h"
#include "frontend/run_output.h"
#include "frontend/run_plan.h"
#include "frontend/unit_mode.h"
#include "frontend/unit_options.h"
#include "generator/types/pascal_text.h"
#include "generator/types/type_mapping.h"
#include "generator/unit/library_unit.h"
#include "platform/folders.h"
#include "support/errors.h"
#include "support/escape.h"
#include "support/failure.h"
#include "support/paths.h"
#include "support/text.h"

namespace quillon {

namespace {

// The kind of archive a file name gives, whatever else the name holds.
ArchiveKind KindOfName(std::u16string_view name) {
  const std::size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos || HasInvalidPathChars(name.substr(dot))) return ArchiveKind::None;
  return ArchiveKindOf(std::u16string(name.substr(dot)));
}

bool IsIdentifierCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

}  // namespace

std::u16string EachUnitName(std::u16string_view AArchivePath, std::u16string_view APrefix) {
  std::u16string_view name = AArchivePath;
  for (std::size_t i = name.size(); i-- > 0;) {
    if (platform::IsPathSeparator(name[i])) {
      name.remove_prefix(i + 1);
      break;
    }
  }
  if (const std::size_t dot = name.rfind(u'.'); dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
  for (std::size_t i = 1; i + 1 < name.size(); ++i) {
    if ((name[i] == u'-' || name[i] == u'_') && name[i + 1] >= u'0' && name[i + 1] <= u'9') {
      name = name.substr(0, i);
      break;
    }
  }
  std::u16string base;
  for (char16_t c : name) {
    if (IsIdentifierCharacter(c)) base.push_back(c);
    else if (!base.empty() && base.back() != u'_') base.push_back(u'_');
  }
  while (!base.empty() && base.back() == u'_') base.pop_back();
  if (base.empty()) base = u"unit";
  if (base[0] >= u'0' && base[0] <= u'9') base.insert(base.begin(), u'_');
  return std::u16string(APrefix) + base;
}

std::vector<TEachArchive> EachArchives(const std::vector<std::u16string>& AArguments, std::u16string_view APrefix,
                                       const std::vector<TUnitMapEntry>& AMaps, std::u16string& AProblem) {
  std::vector<TEachArchive> archives;
  for (const std::u16string& argument : AArguments) {
    if (platform::KindOfPath(argument) == platform::TPathKind::Folder) {
      platform::TSystemError error;
      std::vector<TEachArchive> found;
      for (const platform::TFolderEntry& entry : platform::ListFolder(argument, error)) {
        // A folder whose name looks like an archive's (the output folder
        // "units.jar", say) is no archive.
        if (entry.Kind == platform::TPathKind::Folder) continue;
        if (KindOfName(entry.Name) == ArchiveKind::None) continue;
        if (HasInvalidPathChars(argument) || HasInvalidPathChars(entry.Name)) {
          // An archive no path can name: reported in its turn, not passed over.
          std::u16string path = argument;
          if (!platform::IsPathSeparator(path.back())) path.push_back(platform::kPathSeparator);
          found.push_back({path + entry.Name, {}, u"EArgumentException: " + std::u16string(kMsgInvalidCharsInFileName)});
          continue;
        }
        found.push_back({CombinePath(argument, entry.Name), {}, {}});
      }
      std::sort(found.begin(), found.end(),
                [](const TEachArchive& a, const TEachArchive& b) { return a.Path < b.Path; });
      for (TEachArchive& archive : found) archives.push_back(std::move(archive));
    } else if (ArchiveKindOf(argument) != ArchiveKind::None) {
      archives.push_back({argument, {}, {}});
    } else {
      AProblem = u"quillon: --each " + argument + u": neither an archive (.jar, .aar, .jmod) nor a folder";
      return {};
    }
  }
  std::map<std::u16string, std::size_t> by_unit;  // folded unit name -> archive
  for (std::size_t i = 0; i < archives.size(); ++i) {
    TEachArchive& archive = archives[i];
    if (!archive.Refused.empty()) continue;
    archive.Unit = EachUnitName(archive.Path, APrefix);
    // Archives in a cycle share a unit named after the first of them with
    // "_group" added: that name must be good too.
    std::u16string problem = UnitNameProblem(archive.Unit, TUnitRole::Written);
    if (problem.empty()) problem = UnitNameProblem(archive.Unit + u"_group", TUnitRole::Written);
    if (!problem.empty()) {
      AProblem = u"quillon: --each " + archive.Path + u" (unit " + archive.Unit + u"): " + problem;
      return {};
    }
    const auto [earlier, added] = by_unit.try_emplace(FoldedText(archive.Unit), i);
    if (!added) {
      AProblem = u"quillon: --each " + archive.Path + u" and " + archives[earlier->second].Path +
                 u" give one unit name, " + archive.Unit;
      return {};
    }
  }
  for (const TUnitMapEntry& map : AMaps) {
    if (const auto found = by_unit.find(FoldedText(map.Unit)); found != by_unit.end()) {
      AProblem = u"quillon: --map " + map.Prefix + u"=" + map.Unit + u": the run writes " +
                 archives[found->second].Unit + u" itself (from " + archives[found->second].Path + u")";
      return {};
    }
  }
  return archives;
}

namespace {

// An archive of the set, read: its classes in the unit made of it, and its
// listing and notes kept for its turn.
struct TReadArchive {
  std::unique_ptr<TLibraryUnit> Unit;
  std::unique_ptr<TDeferredOutput> Output;
  std::unique_ptr<TLibrarySink> Sink;
  TArchiveRunCounts Counts;
  std::vector<std::u16string> Classes;     // held
  std::vector<std::u16string> Referenced;  // named, not held
};

}  // namespace

TArchiveRunCounts RunEachMode(const TRunPlan& APlan, TRunOutput& AOutput) {
  const std::vector<TEachArchive>& archives = APlan.EachArchives;
  TOutputFolder folder(APlan.OutputPath);
  folder.Check();
  TArchiveRunCounts counts;
  const auto skip_archive = [&](const std::u16string& path, const std::u16string& why) {
    AOutput.Note(u"quillon: skipped " + EscapeForReport(path) + u": " + EscapeForReport(why));
    ++counts.ArchivesSkipped;
  };

  // Each archive is read once, in the order given: what it holds and names
  // decides the order of the units, and its classes make its unit. One
  // that cannot be read is reported and left out; the others go on.
  std::vector<TReadArchive> read(archives.size());
  std::vector<std::size_t> usable;
  for (std::size_t i = 0; i < archives.size(); ++i) {
    if (!archives[i].Refused.empty()) {
      skip_archive(archives[i].Path, archives[i].Refused);
      continue;
    }
    TReadArchive& archive = read[i];
    archive.Unit = std::make_unique<TLibraryUnit>(archives[i].Unit);
    archive.Output = std::make_unique<TDeferredOutput>(AOutput);
    archive.Sink =
        std::make_unique<TLibrarySink>(*archive.Unit, folder.UnitPath(archives[i].Unit + u".pas"), archive.Output.get());
    try {
      RunClassPipeline(APlan, {archives[i].Path, ArchiveKindOf(archives[i].Path)}, *archive.Sink, *archive.Output,
                       archive.Counts);
    } catch (...) {
      const TFailure failure = CurrentFailure();
      read[i] = TReadArchive();
      skip_archive(archives[i].Path, Ascii(failure.Kind) + u": " + failure.Message);
      continue;
    }
    archive.Classes = archive.Unit->InputClasses();
    archive.Referenced = archive.Unit->ReferencedClasses();
    usable.push_back(i);
  }

  // A class two archives hold is provided by the one whose unit name comes
  // first; an archive depends on the providers of the classes it names.
  std::vector<std::size_t> by_name = usable;
  std::sort(by_name.begin(), by_name.end(), [&](std::size_t a, std::size_t b) {
    return FoldedText(archives[a].Unit) < FoldedText(archives[b].Unit);
  });
  std::map<std::u16string, std::size_t> provider;
  for (std::size_t i : by_name)
    for (const std::u16string& name : read[i].Classes) provider.try_emplace(name, i);
  // Numbered among the usable archives only, in their order.
  std::vector<std::set<std::size_t>> depends(usable.size());
  std::vector<std::size_t> number(archives.size());
  for (std::size_t k = 0; k < usable.size(); ++k) number[usable[k]] = k;
  for (std::size_t k = 0; k < usable.size(); ++k)
    for (const std::u16string& name : read[usable[k]].Referenced)
      if (const auto found = provider.find(name); found != provider.end() && found->second != usable[k])
        depends[k].insert(number[found->second]);
  std::vector<std::vector<std::size_t>> groups = DependencyOrder(depends);
  for (std::vector<std::size_t>& group : groups)
    for (std::size_t& k : group) k = usable[k];

  // The classes the units refer to that no archive of the set holds and no
  // unit of the bridge or of --map declares: declared once, in one unit of
  // their own written first, which the others use, so that a class from
  // outside is one Pascal type for every unit of the set.
  std::set<std::u16string> outside_set;
  for (std::size_t i : usable)
    for (const std::u16string& name : read[i].Referenced)
      if (provider.count(name) == 0 && !APlan.Map.Find(name)) outside_set.insert(name);
  const std::vector<std::u16string> outside_classes(outside_set.begin(), outside_set.end());
  const std::u16string outside_unit = outside_classes.empty() ? std::u16string() : APlan.UnitPrefix + u"Outside";

  // Every unit's final name, "_group" added, is checked against the others
  // before any is written: of two units of one name the second would
  // replace the first.
  std::vector<std::u16string> unit_names;
  std::map<std::u16string, std::size_t> unit_of;  // folded name -> group
  if (!outside_unit.empty()) {
    for (std::size_t i : usable)
      if (SameText(archives[i].Unit, outside_unit))
        throw EArgumentException(u"--each: " + archives[i].Path + u" gives the unit " + archives[i].Unit +
                                 u", the name of the unit of the classes from outside the set: give it another name");
  }
  for (const std::vector<std::size_t>& group : groups) {
    std::u16string unit_name = archives[group.front()].Unit;
    if (group.size() > 1) unit_name += u"_group";
    const auto [earlier, added] = unit_of.try_emplace(FoldedText(unit_name), unit_names.size());
    if (!added)
      throw EArgumentException(u"--each: the archives that depend on each other from " +
                               archives[group.front()].Path + u" on share the unit " + unit_name +
                               u", which is the name of another unit of the set (" + unit_names[earlier->second] +
                               u"): give those archives other names");
    unit_names.push_back(std::move(unit_name));
  }

  // The unit of the classes from outside comes first.
  std::u16string order_line;
  std::shared_ptr<const TLibraryNames> outside_names;
  if (!outside_unit.empty()) {
    const std::u16string file_name = outside_unit + u".pas";
    TLibraryUnit unit(outside_unit);
    TLibrarySink sink(unit, folder.UnitPath(file_name), &AOutput);
    unit.SetUnitMap(&APlan.Map);
    unit.SetNote({u"The classes from outside the set that its units refer to, declared once for all of them."});
    if (APlan.KeepNames) unit.SetEarlierNames(EarlierNames(folder, outside_unit, AOutput));
    unit.DeclareOutside(outside_classes);
    outside_names = std::make_shared<const TLibraryNames>(unit.Names());
    SaveLibraryUnit(APlan, sink, file_name, folder, AOutput, counts);
    order_line = outside_unit;
  }

  // Group by group: each unit uses the units written before it that hold
  // classes it refers to, under the names they gave them.
  std::vector<std::shared_ptr<const TLibraryNames>> names_of(archives.size());  // by providing archive
  std::vector<std::u16string> unit_name_of(archives.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::vector<std::size_t>& group = groups[g];
    const std::u16string& unit_name = unit_names[g];
    std::vector<std::u16string> note;
    std::vector<std::u16string> provided;
    for (std::size_t i : group)
      for (const std::u16string& name : read[i].Classes)
        if (provider.at(name) == i) provided.push_back(name);
    if (group.size() > 1) {
      // Archives in a cycle: one unit for them all, named after the first.
      note.push_back(u"One unit for archives that depend on each other:");
      for (std::size_t i : group) note.push_back(u"  " + archives[i].Path);
    }
    const std::u16string file_name = unit_name + u".pas";
    std::unique_ptr<TLibraryUnit> group_unit;
    std::unique_ptr<TLibrarySink> group_sink;
    if (group.size() > 1) {
      group_unit = std::make_unique<TLibraryUnit>(unit_name);
      group_sink = std::make_unique<TLibrarySink>(*group_unit, folder.UnitPath(file_name), &AOutput);
    }
    TLibrarySink& sink = group.size() > 1 ? *group_sink : *read[group.front()].Sink;
    TLibraryUnit& unit = sink.Unit();
    unit.SetUnitMap(&APlan.Map);
    unit.SetNote(std::move(note));
    // The units its classes refer to, each once, in the order they were written.
    std::set<std::size_t> providers;
    for (std::size_t i : group)
      for (const std::u16string& name : read[i].Referenced)
        if (const auto found = provider.find(name); found != provider.end()) providers.insert(found->second);
    std::vector<std::pair<std::u16string, std::shared_ptr<const TLibraryNames>>> uses;
    for (std::size_t i : providers)
      if (names_of[i]) uses.emplace_back(unit_name_of[i], names_of[i]);
    if (outside_names) {
      bool refers = false;
      for (std::size_t i : group)
        for (const std::u16string& name : read[i].Referenced) refers = refers || outside_set.count(name) != 0;
      if (refers) uses.emplace_back(outside_unit, outside_names);
    }
    if (APlan.KeepNames) unit.SetEarlierNames(EarlierNames(folder, unit_name, AOutput));
    UseUnits(unit, std::move(uses), AOutput);
    for (std::size_t i : group) {
      read[i].Output->Replay();
      if (group.size() > 1) sink.TakeClassesOf(*read[i].Sink);
      counts.ClassesRead += read[i].Counts.ClassesRead;
      counts.EntriesSkipped += read[i].Counts.EntriesSkipped;
    }
    auto names = std::make_shared<const TLibraryNames>(unit.Names().Only(provided));
    SaveLibraryUnit(APlan, sink, file_name, folder, AOutput, counts);
    for (std::size_t i : group) {
      read[i] = TReadArchive();
      names_of[i] = names;
      unit_name_of[i] = unit_name;
    }
    if (!order_line.empty()) order_line += u", ";
    order_line += unit_name;
  }
  if (APlan.Summary) {
    AOutput.Note(u"quillon: units in dependency order: " + EscapeForReport(order_line));
    if (!outside_unit.empty()) {
      // The classes, named: which libraries an app still lacks.
      std::u16string line = u"quillon: " + outside_unit + u" declares " + Ascii(std::to_string(outside_classes.size())) +
                            u" classes from outside the set:";
      for (const std::u16string& name : outside_classes) line += u" " + DottedClassName(name);
      AOutput.Note(EscapeForReport(line));
    }
  }
  return counts;
}

}  // namespace quillon
