#include "frontend/each_mode.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "archive/jar_file.h"
#include "classfile/class_file.h"
#include "frontend/output_folder.h"
#include "frontend/run_plan.h"
#include "frontend/unit_mode.h"
#include "frontend/unit_options.h"
#include "generator/types/pascal_text.h"
#include "generator/unit/library_unit.h"
#include "platform/folders.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/escape.h"
#include "support/paths.h"
#include "support/streams.h"
#include "support/text.h"
#include "support/text_sink.h"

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

// What the first pass learns of an archive, without listing or writing.
struct TArchiveFacts {
  std::u16string Path;
  std::u16string Unit;
  std::vector<std::u16string> Classes;     // held
  std::vector<std::u16string> Referenced;  // named, not held
};

TArchiveFacts Scan(const std::u16string& path, const std::u16string& unit_name, const TRunPlan& plan) {
  TLibraryUnit unit(unit_name);
  TJavaJarFile jar(path, ArchiveKindOf(path));
  jar.SetOnProcessFile([&](TJavaJarFile*, TStream& AStream, const std::u16string& AFileName) {
    if (!plan.Filter.ChoosesName(AFileName)) return;
    NullSink dropped;
    AStream.SetPosition(0);
    unit.Add(TJavaFileClass(AStream, AFileName, dropped));
  });
  // Entries that fail are reported when the archive is converted.
  jar.Process();
  return {path, unit_name, unit.InputClasses(), unit.ReferencedClasses()};
}

// Groups of archives that depend on each other, each group after those it
// depends on; ties in ordinal order of the groups' first unit names.
std::vector<std::vector<std::size_t>> DependencyOrder(const std::vector<std::set<std::size_t>>& depends) {
  const std::size_t n = depends.size();
  // Tarjan's strongly connected components, iteratively ordered below.
  std::vector<int> index(n, -1), low(n, 0);
  std::vector<bool> on_stack(n, false);
  std::vector<std::size_t> stack;
  std::vector<std::size_t> component(n, 0);
  std::vector<std::vector<std::size_t>> components;
  int counter = 0;
  std::function<void(std::size_t)> visit = [&](std::size_t v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    on_stack[v] = true;
    for (std::size_t w : depends[v]) {
      if (index[w] < 0) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (on_stack[w]) {
        low[v] = std::min(low[v], index[w]);
      }
    }
    if (low[v] != index[v]) return;
    std::vector<std::size_t> group;
    for (;;) {
      const std::size_t w = stack.back();
      stack.pop_back();
      on_stack[w] = false;
      component[w] = components.size();
      group.push_back(w);
      if (w == v) break;
    }
    std::sort(group.begin(), group.end());
    components.push_back(std::move(group));
  };
  for (std::size_t v = 0; v < n; ++v)
    if (index[v] < 0) visit(v);
  // Kahn's order over the groups, the ready group with the first archive first.
  const std::size_t groups = components.size();
  std::vector<std::set<std::size_t>> needs(groups);
  std::vector<std::set<std::size_t>> needed_by(groups);
  for (std::size_t v = 0; v < n; ++v)
    for (std::size_t w : depends[v])
      if (component[v] != component[w]) {
        needs[component[v]].insert(component[w]);
        needed_by[component[w]].insert(component[v]);
      }
  std::set<std::pair<std::size_t, std::size_t>> ready;  // (first archive, group)
  for (std::size_t g = 0; g < groups; ++g)
    if (needs[g].empty()) ready.emplace(components[g].front(), g);
  std::vector<std::vector<std::size_t>> order;
  while (!ready.empty()) {
    const std::size_t g = ready.begin()->second;
    ready.erase(ready.begin());
    order.push_back(components[g]);
    for (std::size_t h : needed_by[g]) {
      needs[h].erase(g);
      if (needs[h].empty()) ready.emplace(components[h].front(), h);
    }
  }
  return order;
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

TArchiveRunCounts RunEachMode(const TRunPlan& APlan, TextSink& AListing) {
  std::vector<std::u16string> arguments = APlan.EachInputs;
  const std::vector<std::u16string> archives = ArchivesOf(arguments);
  TOutputFolder folder(APlan.OutputPath);
  folder.Check();

  // Unit names, each once.
  std::vector<TArchiveFacts> facts;
  std::map<std::u16string, std::size_t> by_unit;  // folded unit name -> archive
  for (const std::u16string& archive : archives) {
    const std::u16string unit = EachUnitName(archive, APlan.UnitPrefix);
    if (!IsPascalUnitName(unit))
      throw EArgumentException(u"--each: " + archive + u" gives no Pascal unit name (" + unit + u")");
    if (const std::u16string problem = UnitFileNameProblem(unit); !problem.empty())
      throw EArgumentException(u"--each: " + archive + u" gives the unit " + unit + u", whose file cannot be made here (" +
                               problem + u")");
    const auto [earlier, added] = by_unit.try_emplace(FoldedText(unit), facts.size());
    if (!added)
      throw EArgumentException(u"--each: " + archive + u" and " + facts[earlier->second].Path +
                               u" give one unit name, " + unit);
    facts.push_back({archive, unit, {}, {}});
  }
  // First pass: what each archive holds and names.
  for (TArchiveFacts& archive : facts) archive = Scan(archive.Path, archive.Unit, APlan);

  // A class two archives hold is provided by the one whose unit name comes
  // first; an archive depends on the providers of the classes it names.
  std::vector<std::size_t> by_name(facts.size());
  for (std::size_t i = 0; i < facts.size(); ++i) by_name[i] = i;
  std::sort(by_name.begin(), by_name.end(),
            [&](std::size_t a, std::size_t b) { return FoldedText(facts[a].Unit) < FoldedText(facts[b].Unit); });
  std::map<std::u16string, std::size_t> provider;
  for (std::size_t i : by_name)
    for (const std::u16string& name : facts[i].Classes) provider.try_emplace(name, i);
  std::vector<std::set<std::size_t>> depends(facts.size());
  for (std::size_t i = 0; i < facts.size(); ++i)
    for (const std::u16string& name : facts[i].Referenced)
      if (const auto found = provider.find(name); found != provider.end() && found->second != i)
        depends[i].insert(found->second);

  // Second pass, group by group: each unit uses every unit written before it
  // (its uses clause names those its classes refer to).
  TArchiveRunCounts counts;
  std::vector<std::pair<std::u16string, std::vector<std::u16string>>> written;  // unit, classes it provides
  std::u16string order_line;
  for (const std::vector<std::size_t>& group : DependencyOrder(depends)) {
    std::u16string unit = facts[group.front()].Unit;
    std::vector<std::u16string> inputs;
    std::vector<std::u16string> note;
    std::vector<std::u16string> provided;
    for (std::size_t i : group) {
      inputs.push_back(facts[i].Path);
      for (const std::u16string& name : facts[i].Classes)
        if (provider.at(name) == i) provided.push_back(name);
    }
    if (group.size() > 1) {
      // Archives in a cycle: one unit for them all, named after the first.
      unit += u"_group";
      note.push_back(u"One unit for archives that depend on each other:");
      for (std::size_t i : group) note.push_back(u"  " + facts[i].Path);
    }
    std::vector<std::pair<std::u16string, TLibraryNames>> uses;
    for (const auto& [used, classes] : written)
      uses.emplace_back(used, NamesInUnitFile(folder.UnitPath(used + u".pas"), classes));
    const TArchiveRunCounts one =
        WriteLibraryUnit(APlan, unit, inputs, std::move(uses), std::move(note), folder, AListing);
    counts.ClassesRead += one.ClassesRead;
    counts.UnitsWritten += one.UnitsWritten;
    counts.EntriesSkipped += one.EntriesSkipped;
    counts.OutsideClasses += one.OutsideClasses;
    written.emplace_back(unit, std::move(provided));
    if (!order_line.empty()) order_line += u", ";
    order_line += unit;
  }
  if (APlan.Summary) ErrorLine(u"quillon: units in dependency order: " + EscapeForReport(order_line));
  return counts;
}

}  // namespace quillon
