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

// One run of each-archive mode, step by step.
class TEachRun {
 public:
  TEachRun(const TRunPlan& APlan, TRunOutput& AOutput)
      : plan_(APlan), output_(AOutput), archives_(APlan.EachArchives), folder_(APlan.OutputPath) {}

  TArchiveRunCounts Run() {
    folder_.Check();
    ReadArchives();
    OrderUnits();
    FindOutsideClasses();
    CheckUnitNames();
    std::u16string order_line;
    if (!outside_unit_.empty()) {
      WriteOutsideUnit();
      order_line = outside_unit_;
    }
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      WriteGroup(g);
      if (!order_line.empty()) order_line += u", ";
      order_line += unit_names_[g];
    }
    if (plan_.Summary) Summarise(order_line);
    return counts_;
  }

 private:
  void SkipArchive(const std::u16string& path, const std::u16string& why) {
    output_.Note(u"quillon: skipped " + EscapeForReport(path) + u": " + EscapeForReport(why));
    ++counts_.ArchivesSkipped;
  }

  // Each archive is read once, in the order given: what it holds and names
  // decides the order of the units, and its classes make its unit. One
  // that cannot be read is reported and left out; the others go on.
  void ReadArchives() {
    read_.resize(archives_.size());
    for (std::size_t i = 0; i < archives_.size(); ++i) {
      if (!archives_[i].Refused.empty()) {
        SkipArchive(archives_[i].Path, archives_[i].Refused);
        continue;
      }
      TReadArchive& archive = read_[i];
      archive.Unit = std::make_unique<TLibraryUnit>(archives_[i].Unit);
      archive.Output = std::make_unique<TDeferredOutput>(output_);
      archive.Sink = std::make_unique<TLibrarySink>(*archive.Unit, folder_.UnitPath(archives_[i].Unit + u".pas"),
                                                    archive.Output.get());
      try {
        RunClassPipeline(plan_, {archives_[i].Path, ArchiveKindOf(archives_[i].Path)}, *archive.Sink,
                         *archive.Output, archive.Counts);
      } catch (...) {
        const TFailure failure = CurrentFailure();
        read_[i] = TReadArchive();
        SkipArchive(archives_[i].Path, Ascii(failure.Kind) + u": " + failure.Message);
        continue;
      }
      archive.Classes = archive.Unit->InputClasses();
      archive.Referenced = archive.Unit->ReferencedClasses();
      usable_.push_back(i);
    }
  }

  // A class two archives hold is provided by the one whose unit name comes
  // first; an archive depends on the providers of the classes it names.
  void OrderUnits() {
    std::vector<std::size_t> by_name = usable_;
    std::sort(by_name.begin(), by_name.end(), [&](std::size_t a, std::size_t b) {
      return FoldedText(archives_[a].Unit) < FoldedText(archives_[b].Unit);
    });
    for (std::size_t i : by_name)
      for (const std::u16string& name : read_[i].Classes) provider_.try_emplace(name, i);
    // Numbered among the usable archives only, in their order.
    std::vector<std::set<std::size_t>> depends(usable_.size());
    std::vector<std::size_t> number(archives_.size());
    for (std::size_t k = 0; k < usable_.size(); ++k) number[usable_[k]] = k;
    for (std::size_t k = 0; k < usable_.size(); ++k)
      for (const std::u16string& name : read_[usable_[k]].Referenced)
        if (const auto found = provider_.find(name); found != provider_.end() && found->second != usable_[k])
          depends[k].insert(number[found->second]);
    groups_ = DependencyOrder(depends);
    for (std::vector<std::size_t>& group : groups_)
      for (std::size_t& k : group) k = usable_[k];
  }

  // The classes the units refer to that no archive of the set holds and no
  // unit of the bridge or of --map declares: declared once, in one unit of
  // their own written first, which the others use, so that a class from
  // outside is one Pascal type for every unit of the set.
  void FindOutsideClasses() {
    for (std::size_t i : usable_)
      for (const std::u16string& name : read_[i].Referenced)
        if (provider_.count(name) == 0 && !plan_.Map.Find(name)) outside_set_.insert(name);
    outside_classes_.assign(outside_set_.begin(), outside_set_.end());
    if (!outside_classes_.empty()) outside_unit_ = plan_.UnitPrefix + u"Outside";
  }

  // Every unit's final name, "_group" added, is checked against the others
  // before any is written: of two units of one name the second would
  // replace the first.
  void CheckUnitNames() {
    if (!outside_unit_.empty()) {
      for (std::size_t i : usable_)
        if (SameText(archives_[i].Unit, outside_unit_))
          throw EArgumentException(u"--each: " + archives_[i].Path + u" gives the unit " + archives_[i].Unit +
                                   u", the name of the unit of the classes from outside the set: give it another "
                                   u"name");
    }
    std::map<std::u16string, std::size_t> unit_of;  // folded name -> group
    for (const std::vector<std::size_t>& group : groups_) {
      std::u16string unit_name = archives_[group.front()].Unit;
      if (group.size() > 1) unit_name += u"_group";
      const auto [earlier, added] = unit_of.try_emplace(FoldedText(unit_name), unit_names_.size());
      if (!added)
        throw EArgumentException(u"--each: the archives that depend on each other from " +
                                 archives_[group.front()].Path + u" on share the unit " + unit_name +
                                 u", which is the name of another unit of the set (" + unit_names_[earlier->second] +
                                 u"): give those archives other names");
      unit_names_.push_back(std::move(unit_name));
    }
  }

  void WriteOutsideUnit() {
    const std::u16string file_name = outside_unit_ + u".pas";
    TLibraryUnit unit(outside_unit_);
    TLibrarySink sink(unit, folder_.UnitPath(file_name), &output_);
    unit.SetUnitMap(&plan_.Map);
    unit.SetNote({u"The classes from outside the set that its units refer to, declared once for all of them."});
    if (plan_.KeepNames) unit.SetEarlierNames(EarlierNames(folder_, outside_unit_, output_));
    unit.DeclareOutside(outside_classes_);
    outside_names_ = std::make_shared<const TLibraryNames>(unit.Names());
    SaveLibraryUnit(plan_, sink, file_name, folder_, output_, counts_);
  }

  // The unit of one group: it uses the units written before it that hold
  // classes it refers to, under the names they gave them.
  void WriteGroup(std::size_t g) {
    const std::vector<std::size_t>& group = groups_[g];
    const std::u16string& unit_name = unit_names_[g];
    std::vector<std::u16string> note;
    std::vector<std::u16string> provided;
    for (std::size_t i : group)
      for (const std::u16string& name : read_[i].Classes)
        if (provider_.at(name) == i) provided.push_back(name);
    if (group.size() > 1) {
      // Archives in a cycle: one unit for them all, named after the first.
      note.push_back(u"One unit for archives that depend on each other:");
      for (std::size_t i : group) note.push_back(u"  " + archives_[i].Path);
    }
    const std::u16string file_name = unit_name + u".pas";
    std::unique_ptr<TLibraryUnit> group_unit;
    std::unique_ptr<TLibrarySink> group_sink;
    if (group.size() > 1) {
      group_unit = std::make_unique<TLibraryUnit>(unit_name);
      group_sink = std::make_unique<TLibrarySink>(*group_unit, folder_.UnitPath(file_name), &output_);
    }
    TLibrarySink& sink = group.size() > 1 ? *group_sink : *read_[group.front()].Sink;
    TLibraryUnit& unit = sink.Unit();
    unit.SetUnitMap(&plan_.Map);
    unit.SetNote(std::move(note));
    // The units its classes refer to, each once.
    std::set<std::size_t> providers;
    bool refers_outside = false;
    for (std::size_t i : group)
      for (const std::u16string& name : read_[i].Referenced) {
        if (const auto found = provider_.find(name); found != provider_.end()) providers.insert(found->second);
        refers_outside = refers_outside || outside_set_.count(name) != 0;
      }
    std::vector<std::pair<std::u16string, std::shared_ptr<const TLibraryNames>>> uses;
    for (std::size_t i : providers)
      if (names_of_[i]) uses.emplace_back(unit_name_of_[i], names_of_[i]);
    if (refers_outside) uses.emplace_back(outside_unit_, outside_names_);
    if (plan_.KeepNames) unit.SetEarlierNames(EarlierNames(folder_, unit_name, output_));
    UseUnits(unit, std::move(uses), output_);
    for (std::size_t i : group) {
      read_[i].Output->Replay();
      if (group.size() > 1) sink.TakeClassesOf(*read_[i].Sink);
      counts_.ClassesRead += read_[i].Counts.ClassesRead;
      counts_.EntriesSkipped += read_[i].Counts.EntriesSkipped;
    }
    auto names = std::make_shared<const TLibraryNames>(unit.Names().Only(provided));
    SaveLibraryUnit(plan_, sink, file_name, folder_, output_, counts_);
    for (std::size_t i : group) {
      read_[i] = TReadArchive();
      names_of_[i] = names;
      unit_name_of_[i] = unit_name;
    }
  }

  void Summarise(const std::u16string& order_line) {
    output_.Note(u"quillon: units in dependency order: " + EscapeForReport(order_line));
    if (outside_unit_.empty()) return;
    // The classes, named: which libraries an app still lacks.
    std::u16string line = u"quillon: " + outside_unit_ + u" declares " +
                          Ascii(std::to_string(outside_classes_.size())) + u" classes from outside the set:";
    for (const std::u16string& name : outside_classes_) line += u" " + DottedClassName(name);
    output_.Note(EscapeForReport(line));
  }

  const TRunPlan& plan_;
  TRunOutput& output_;
  const std::vector<TEachArchive>& archives_;
  TOutputFolder folder_;
  TArchiveRunCounts counts_;
  std::vector<TReadArchive> read_;
  std::vector<std::size_t> usable_;                  // the archives read
  std::map<std::u16string, std::size_t> provider_;   // class -> the archive that provides it
  std::vector<std::vector<std::size_t>> groups_;     // in the order their units are written
  std::vector<std::u16string> unit_names_;           // of the groups
  std::set<std::u16string> outside_set_;
  std::vector<std::u16string> outside_classes_;
  std::u16string outside_unit_;
  std::shared_ptr<const TLibraryNames> outside_names_;
  // By providing archive, once its unit is written.
  std::vector<std::shared_ptr<const TLibraryNames>> names_of_ = std::vector<std::shared_ptr<const TLibraryNames>>(
      archives_.size());
  std::vector<std::u16string> unit_name_of_ = std::vector<std::u16string>(archives_.size());
};

}  // namespace

TArchiveRunCounts RunEachMode(const TRunPlan& APlan, TRunOutput& AOutput) { return TEachRun(APlan, AOutput).Run(); }

}  // namespace quillon
