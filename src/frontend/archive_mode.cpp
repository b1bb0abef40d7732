#include "frontend/archive_mode.h"

#include "classfile/class_file.h"
#include "frontend/run_output.h"
#include "frontend/run_plan.h"
#include "generator/types/type_mapping.h"
#include "generator/unit/unit_writer.h"
#include "platform/file_names.h"
#include "support/errors.h"
#include "support/escape.h"
#include "support/paths.h"
#include "support/safe_save.h"

namespace quillon {

bool IsArchiveInput(const std::u16string& AInputPath) { return ArchiveKindOf(AInputPath) != ArchiveKind::None; }

class TUnitFiles::TUnitCommit final : public TCommitStep {
 public:
  TUnitCommit(TUnitFiles& owner, std::u16string entry, std::u16string file_name, std::string bytes,
              std::vector<std::u16string> not_written)
      : owner_(owner),
        entry_(std::move(entry)),
        file_name_(std::move(file_name)),
        bytes_(std::move(bytes)),
        not_written_(std::move(not_written)) {}

  // Writing the unit is most of its cost, so the worker does it; only the
  // rename waits for the entry's turn. When the signal cleanup has few slots
  // left, or the save fails, the commit saves the unit instead.
  void Prepare() override {
    if (!owner_.folder_.Ready()) return;
    try {
      pending_ = TPendingSave::TryStart(owner_.folder_.UnitPath(file_name_), bytes_);
    } catch (const EFCreateError&) {
    }
  }

  void Commit() override { owner_.Commit(entry_, file_name_, bytes_, std::move(pending_), not_written_); }

 private:
  TUnitFiles& owner_;
  std::u16string entry_;
  std::u16string file_name_;
  std::string bytes_;  // in the unit's code page
  std::vector<std::u16string> not_written_;
  std::optional<TPendingSave> pending_;
};

void TUnitFiles::BeforeFirstClass() {
  // Workers write units straight into the folder once it is there; it is
  // made when the first class entry has been read.
  folder_.TryMake();
}

void TUnitFiles::ClassEntryNames(const std::vector<std::u16string>& AEntryNames) {
  entry_names_ = AEntryNames;
  in_run_ = [this](std::u16string_view unit) {
    std::call_once(run_units_made_, [this] {
      run_units_.reserve(entry_names_.size());
      for (const std::u16string& entry : entry_names_) {
        // The entry's path is its class's internal name, as good as always.
        std::u16string_view path = entry;
        if (const std::size_t nested = path.rfind(u"!/"); nested != std::u16string_view::npos)
          path.remove_prefix(nested + 2);
        if (path.starts_with(u"classes/")) path.remove_prefix(8);
        if (path.ends_with(u".class")) path.remove_suffix(6);
        std::u16string unit;
        AppendDottedClassName(unit, path);
        run_units_.insert(std::move(unit));
      }
      entry_names_ = {};
    });
    return run_units_.count(unit) != 0;
  };
}

std::unique_ptr<TCommitStep> TUnitFiles::Convert(const TJavaFileClass& AClass) {
  // Class-file mode: the run writes the one unit.
  if (!in_run_) in_run_ = [](std::u16string_view) { return false; };
  std::vector<std::u16string> not_written;
  std::optional<TUnitText> unit = BuildUnitText(AClass, map_, &in_run_, &not_written);
  if (!unit) return nullptr;  // a module or package descriptor: no unit
  std::u16string file_name = unit->UnitName + u".pas";
  if (const std::u16string problem = platform::FileNameProblem(file_name); !problem.empty())
    throw MakeCreateError(FullUnitPath(file_name), problem);
  return std::make_unique<TUnitCommit>(*this, AClass.FileName(), std::move(file_name), std::move(unit->Bytes),
                                       std::move(not_written));
}

std::u16string TUnitFiles::FullUnitPath(const std::u16string& AFileName) const {
  // The folder's full path and the name: the full path of a device's name
  // would be the device.
  return CombinePath(ExpandFileName(folder_.Path()), AFileName);
}

void TUnitFiles::Commit(const std::u16string& AEntryName, const std::u16string& AFileName, const std::string& ABytes,
                        std::optional<TPendingSave> APending, const std::vector<std::u16string>& ANotWritten) {
  std::u16string key = platform::FileNameKey(AFileName);
  const auto earlier = written_.find(key);
  if (earlier != written_.end() && earlier->second.FileName != AFileName)
    throw MakeCreateError(FullUnitPath(AFileName), u"Its name differs from that of " + earlier->second.FileName +
                                                       u", the unit of " + earlier->second.Entry +
                                                       u", only in letter case, which the file system ignores");
  folder_.Save(AFileName, ABytes, std::move(APending));
  for (const std::u16string& unit : ANotWritten) not_written_.insert(unit);
  if (earlier == written_.end()) {
    written_.emplace(std::move(key), TWrittenUnit{AFileName, AEntryName});
    return;
  }
  if (output_ != nullptr)
    output_->Note(u"quillon: " + EscapeForReport(folder_.UnitPath(AFileName)) + u" replaced: " +
                  EscapeForReport(AEntryName) + u" and " + EscapeForReport(earlier->second.Entry) +
                  u" map to one unit");
  earlier->second.Entry = AEntryName;
}

TArchiveRunCounts RunArchiveMode(const TRunPlan& APlan, TRunOutput& AOutput) {
  TOutputFolder folder(APlan.OutputPath);
  folder.Check();
  TUnitFiles units(folder, &APlan.Map, &AOutput);
  TArchiveRunCounts counts;
  RunClassPipeline(APlan, {APlan.Input, APlan.Kind}, units, AOutput, counts);
  counts.UnitsWritten = units.UnitsWritten();
  counts.UnitsNotWritten = units.UnitsNotWritten();
  return counts;
}

TArchiveRunCounts RunClassFileMode(const TRunPlan& APlan, TRunOutput& AOutput) {
  // The current folder, as it is: nothing is made or tried before the
  // class is read, and a unit that cannot be saved fails as its file.
  TOutputFolder folder(u"");
  TUnitFiles units(folder, &APlan.Map, &AOutput);
  TArchiveRunCounts counts;
  RunClassPipeline(APlan, {APlan.Input, ArchiveKind::None}, units, AOutput, counts);
  counts.UnitsWritten = units.UnitsWritten();
  return counts;
}

bool DumpJavaClass(const TJavaFileClass& AJavaClass, const std::u16string& AOutputPath, const TUnitMap* AMap) {
  TOutputFolder folder(AOutputPath);
  TUnitFiles units(folder, AMap, nullptr);
  const std::unique_ptr<TCommitStep> step = units.Convert(AJavaClass);
  if (!step) return false;
  step->Commit();
  return true;
}

}  // namespace quillon
