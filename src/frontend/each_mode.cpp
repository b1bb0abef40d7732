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
#include "generator/types/pascal_text.h"
#include "generator/unit/library_unit.h"
#include "platform/folders.h"
#include "support/errors.h"
#include "support/escape.h"
#include "support/paths.h"
#include "support/text.h"

namespace quillon {

namespace {

bool IsIdentifierCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The archives the arguments name: an archive as it is, a folder as the
// archives directly in it, in ordinal order of their names.
std::vector<std::u16string> ArchivesOf(const std::vector<std::u16string>& arguments) {
  std::vector<std::u16string> archives;
  for (const std::u16string& argument : arguments) {
    if (platform::KindOfPath(argument) == platform::TPathKind::Folder) {
      std::vector<std::u16string> found;
      platform::TSystemError error;
      for (const platform::TFolderEntry& entry : platform::ListFolder(argument, error)) {
        if (HasInvalidPathChars(argument) || HasInvalidPathChars(entry.Name)) continue;
        const std::u16string path = CombinePath(argument, entry.Name);
        if (ArchiveKindOf(path) != ArchiveKind::None) found.push_back(path);
      }
      std::sort(found.begin(), found.end());
      archives.insert(archives.end(), found.begin(), found.end());
    } else if (ArchiveKindOf(argument) != ArchiveKind::None) {
      archives.push_back(argument);
    } else {
      throw EArgumentException(u"--each: " + argument + u" is neither an archive (.jar, .aar, .jmod) nor a folder");
    }
  }
  return archives;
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

std::vector<TEachArchive> EachArchives(const std::vector<std::u16string>& AArguments, std::u16string_view APrefix) {
  std::vector<TEachArchive> archives;
  std::map<std::u16string, std::size_t> by_unit;  // folded unit name -> archive
  for (const std::u16string& archive : ArchivesOf(AArguments)) {
    std::u16string unit = EachUnitName(archive, APrefix);
    if (!IsPascalUnitName(unit))
      throw EArgumentException(u"--each: " + archive + u" gives no Pascal unit name (" + unit + u")");
    const auto [earlier, added] = by_unit.try_emplace(FoldedText(unit), archives.size());
    if (!added)
      throw EArgumentException(u"--each: " + archive + u" and " + archives[earlier->second].Path +
                               u" give one unit name, " + unit);
    archives.push_back({archive, std::move(unit)});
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

  // Each archive is read once, in the order given: what it holds and names
  // decides the order of the units, and its classes make its unit.
  std::vector<TReadArchive> read(archives.size());
  for (std::size_t i = 0; i < archives.size(); ++i) {
    TReadArchive& archive = read[i];
    archive.Unit = std::make_unique<TLibraryUnit>(archives[i].Unit);
    archive.Output = std::make_unique<TDeferredOutput>(AOutput);
    archive.Sink =
        std::make_unique<TLibrarySink>(*archive.Unit, folder.UnitPath(archives[i].Unit + u".pas"), archive.Output.get());
    RunClassPipeline(APlan, {archives[i].Path, ArchiveKindOf(archives[i].Path)}, *archive.Sink, *archive.Output,
                     archive.Counts);
    archive.Classes = archive.Unit->InputClasses();
    archive.Referenced = archive.Unit->ReferencedClasses();
  }

  // A class two archives hold is provided by the one whose unit name comes
  // first; an archive depends on the providers of the classes it names.
  std::vector<std::size_t> by_name(archives.size());
  for (std::size_t i = 0; i < archives.size(); ++i) by_name[i] = i;
  std::sort(by_name.begin(), by_name.end(), [&](std::size_t a, std::size_t b) {
    return FoldedText(archives[a].Unit) < FoldedText(archives[b].Unit);
  });
  std::map<std::u16string, std::size_t> provider;
  for (std::size_t i : by_name)
    for (const std::u16string& name : read[i].Classes) provider.try_emplace(name, i);
  std::vector<std::set<std::size_t>> depends(archives.size());
  for (std::size_t i = 0; i < archives.size(); ++i)
    for (const std::u16string& name : read[i].Referenced)
      if (const auto found = provider.find(name); found != provider.end() && found->second != i)
        depends[i].insert(found->second);

  // Group by group: each unit uses every unit written before it (its uses
  // clause names those its classes refer to), under the names it gave them.
  TArchiveRunCounts counts;
  std::vector<std::pair<std::u16string, TLibraryNames>> written;  // unit, the names of the classes it provides
  std::u16string order_line;
  for (const std::vector<std::size_t>& group : DependencyOrder(depends)) {
    std::u16string unit_name = archives[group.front()].Unit;
    std::vector<std::u16string> note;
    std::vector<std::u16string> provided;
    for (std::size_t i : group)
      for (const std::u16string& name : read[i].Classes)
        if (provider.at(name) == i) provided.push_back(name);
    if (group.size() > 1) {
      // Archives in a cycle: one unit for them all, named after the first.
      unit_name += u"_group";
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
    UseUnits(unit, written, AOutput);
    for (std::size_t i : group) {
      read[i].Output->Replay();
      if (group.size() > 1) sink.TakeClassesOf(*read[i].Sink);
      counts.ClassesRead += read[i].Counts.ClassesRead;
      counts.EntriesSkipped += read[i].Counts.EntriesSkipped;
    }
    TLibraryNames names = unit.Names().Only(provided);
    SaveLibraryUnit(APlan, sink, file_name, folder, AOutput, counts);
    for (std::size_t i : group) read[i] = TReadArchive();
    written.emplace_back(unit_name, std::move(names));
    if (!order_line.empty()) order_line += u", ";
    order_line += unit_name;
  }
  if (APlan.Summary) AOutput.Note(u"quillon: units in dependency order: " + EscapeForReport(order_line));
  return counts;
}

}  // namespace quillon
