#include "frontend/unit_mode.h"

#include <map>

#include "archive/jar_file.h"
#include "classfile/class_file.h"
#include "frontend/output_folder.h"
#include "frontend/run_plan.h"
#include "generator/library_unit.h"
#include "support/codepage.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/escape.h"
#include "support/failure.h"
#include "support/streams.h"
#include "support/text_sink.h"

namespace quillon {

namespace {

// The class sink of one-unit mode: what the unit needs of each class is
// digested on any thread and added to the unit in directory order.
// A class that comes twice (two jars merged, a multi-release copy) is
// declared as its later entry has it; standard error says so.
class TLibrarySink final : public TClassSink {
 public:
  TLibrarySink(TLibraryUnit& AUnit, std::u16string AUnitFile) : unit_(AUnit), unit_file_(std::move(AUnitFile)) {}

  std::unique_ptr<TCommitStep> Convert(const TJavaFileClass& AClass) override {
    return std::make_unique<TAddDigest>(*this, AClass.FileName(), TLibraryUnit::Digest(AClass));
  }

 private:
  class TAddDigest final : public TCommitStep {
   public:
    TAddDigest(TLibrarySink& sink, std::u16string entry, std::optional<TClassDigest> digest)
        : sink_(sink), entry_(std::move(entry)), digest_(std::move(digest)) {}
    void Commit() override {
      if (!digest_) return;
      std::u16string internal_name = digest_->InternalName;
      if (sink_.unit_.AddDigest(std::move(digest_)))
        ErrorLine(u"quillon: " + EscapeForReport(sink_.unit_file_) + u": class " + EscapeForReport(internal_name) +
                  u" of " + EscapeForReport(entry_) + u" replaces that of " +
                  EscapeForReport(sink_.entries_[internal_name]));
      sink_.entries_[std::move(internal_name)] = entry_;
    }

   private:
    TLibrarySink& sink_;
    std::u16string entry_;
    std::optional<TClassDigest> digest_;
  };

  TLibraryUnit& unit_;
  std::u16string unit_file_;
  std::map<std::u16string, std::u16string> entries_;  // class -> the entry it came from
};

// The names a unit made from `AArchivePath` gives its classes: the archive
// is read as `--unit` reads it, with no listing and no file written. Entries
// that fail were reported when that unit was made; here they are passed over.
TLibraryNames NamesOfUnit(const std::u16string& AUnitName, const std::u16string& AArchivePath) {
  TLibraryUnit unit(AUnitName);
  TJavaJarFile jar(AArchivePath, ArchiveKindOf(AArchivePath));
  jar.SetOnProcessFile([&](TJavaJarFile*, TStream& AStream, const std::u16string& AFileName) {
    NullSink dropped;
    AStream.SetPosition(0);
    unit.Add(TJavaFileClass(AStream, AFileName, dropped));
  });
  jar.Process();
  return unit.Names();
}

}  // namespace

TArchiveRunCounts RunUnitMode(const TRunPlan& APlan, TextSink& AListing) {
  // The names were checked with the options.
  const std::u16string& unit_name = *APlan.UnitName;
  TOutputFolder folder(APlan.OutputPath);
  const std::u16string file_name = unit_name + u".pas";
  folder.UnitPath(file_name);  // invalid characters show before anything is read
  folder.Check();

  TLibraryUnit unit(unit_name);
  unit.SetUnitMap(&APlan.Map);
  for (const TUsesOption& uses : APlan.Uses) {
    try {
      unit.UseUnit(uses.UnitName, NamesOfUnit(uses.UnitName, uses.ArchivePath));
    } catch (...) {
      // The archive's own message does not say which option named it.
      TFailure failure = CurrentFailure();
      failure.Message = u"--uses " + uses.UnitName + u"=" + uses.ArchivePath + u": " + failure.Message;
      throw TCarriedError(std::move(failure));
    }
  }

  TArchiveRunCounts counts;
  TLibrarySink sink(unit, folder.UnitPath(file_name));
  if (APlan.Archive()) {
    RunClassPipeline(APlan, sink, AListing, counts);
  } else {
    // A class file, listed as in class-file mode; a failure ends the run.
    if (auto step = sink.Convert(TJavaFileClass(APlan.Input, AListing))) step->Commit();
    counts.ClassesRead = 1;
  }

  std::size_t outside = 0;
  folder.Save(file_name, TextToAnsi(unit.BuildText(APlan.Threads, &outside)), std::nullopt);
  counts.OutsideClasses = static_cast<std::int64_t>(outside);
  counts.UnitsWritten = 1;
  return counts;
}

}  // namespace quillon
