#include "frontend/unit_mode.h"

#include <algorithm>
#include <map>
#include <optional>

#include "archive/jar_file.h"
#include "classfile/class_file.h"
#include "frontend/output_folder.h"
#include "frontend/run_plan.h"
#include "generator/library_unit.h"
#include "generator/unit_reader.h"
#include "support/codepage.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/escape.h"
#include "support/failure.h"
#include "support/streams.h"
#include "support/text.h"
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

// The text of a unit file, or nothing when there is none to read.
std::optional<std::u16string> ReadUnitFile(const std::u16string& path) {
  std::string bytes;
  try {
    TFileStream file(path);
    bytes.resize(static_cast<std::size_t>(file.Size()));
    bytes.resize(static_cast<std::size_t>(file.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()))));
  } catch (const EFOpenError&) {
    return std::nullopt;
  }
  return AnsiToText(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The names the unit `AUses.UnitName`, made from `AUses.ArchivePath`, gives
// the classes of that archive: read from the unit as written (its file in the
// output folder), so that this unit names them as that one does whatever
// options made it; worked out from the archive as --unit would, when there is
// no such file. Classes the unit declares but the archive does not hold (its
// declarations of classes from outside) are not its own. Entries that fail
// were reported when that unit was made; here they are passed over.
TLibraryNames NamesOfUnit(const TUsesOption& AUses, const TOutputFolder& AFolder) {
  TLibraryUnit unit(AUses.UnitName);
  TJavaJarFile jar(AUses.ArchivePath, ArchiveKindOf(AUses.ArchivePath));
  jar.SetOnProcessFile([&](TJavaJarFile*, TStream& AStream, const std::u16string& AFileName) {
    NullSink dropped;
    AStream.SetPosition(0);
    unit.Add(TJavaFileClass(AStream, AFileName, dropped));
  });
  jar.Process();
  const std::vector<std::u16string> own = unit.InputClasses();
  if (const std::optional<std::u16string> text = ReadUnitFile(AFolder.UnitPath(AUses.UnitName + u".pas")))
    return TLibraryNames::Given(ReadUnitDeclarations(*text).Classes).Only(own);
  return unit.Names().Only(own);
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
  // A class two used archives hold is taken from the unit whose name comes
  // first (ordinal, ignoring case), whatever the order of the options.
  std::vector<TUsesOption> uses_in_order = APlan.Uses;
  std::sort(uses_in_order.begin(), uses_in_order.end(), [](const TUsesOption& a, const TUsesOption& b) {
    return FoldedText(a.UnitName) < FoldedText(b.UnitName);
  });
  std::map<std::u16string, std::u16string> provider;  // class -> unit
  for (const TUsesOption& uses : uses_in_order) {
    TLibraryNames names;
    try {
      names = NamesOfUnit(uses, folder);
    } catch (...) {
      // The archive's own message does not say which option named it.
      TFailure failure = CurrentFailure();
      failure.Message = u"--uses " + uses.UnitName + u"=" + uses.ArchivePath + u": " + failure.Message;
      throw TCarriedError(std::move(failure));
    }
    for (const std::u16string& name : names.InternalNames()) {
      const auto [first, added] = provider.try_emplace(name, uses.UnitName);
      if (!added)
        ErrorLine(u"quillon: " + EscapeForReport(name) + u" is in " + EscapeForReport(first->second) + u" and " +
                  EscapeForReport(uses.UnitName) + u"; the unit uses " + EscapeForReport(first->second) + u"'s");
    }
    unit.UseUnit(uses.UnitName, std::move(names));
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
