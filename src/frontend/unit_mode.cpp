#include "frontend/unit_mode.h"

#include <algorithm>
#include <map>
#include <optional>

#include "archive/jar_file.h"
#include "classfile/class_file.h"
#include "frontend/output_folder.h"
#include "frontend/run_plan.h"
#include "generator/unit/library_unit.h"
#include "generator/unit/unit_reader.h"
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

  const std::u16string& UnitFile() const { return unit_file_; }
  // The entry a class of the unit came from.
  const std::u16string& EntryOf(const std::u16string& AClass) const {
    static const std::u16string none;
    const auto found = entries_.find(AClass);
    return found != entries_.end() ? found->second : none;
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

// Reads the names of units `AUses` for `AUnit`, in the order of their names.
void UseUnits(TLibraryUnit& AUnit, std::vector<std::pair<std::u16string, TLibraryNames>> AUses) {
  // A class two used units hold is taken from the unit whose name comes
  // first (ordinal, ignoring case), whatever the order they were given in.
  std::sort(AUses.begin(), AUses.end(),
            [](const auto& a, const auto& b) { return FoldedText(a.first) < FoldedText(b.first); });
  std::map<std::u16string, std::u16string> provider;  // class -> unit
  for (auto& [unit, names] : AUses) {
    for (const std::u16string& name : names.InternalNames()) {
      const auto [first, added] = provider.try_emplace(name, unit);
      if (!added)
        ErrorLine(u"quillon: " + EscapeForReport(name) + u" is in " + EscapeForReport(first->second) + u" and " +
                  EscapeForReport(unit) + u"; the unit uses " + EscapeForReport(first->second) + u"'s");
    }
    AUnit.UseUnit(unit, std::move(names));
  }
}

TArchiveRunCounts WriteLibraryUnit(const TRunPlan& APlan, const std::u16string& AUnitName,
                                   const std::vector<std::u16string>& AInputs,
                                   std::vector<std::pair<std::u16string, TLibraryNames>> AUses,
                                   std::vector<std::u16string> ANote, TOutputFolder& AFolder, TextSink& AListing) {
  const std::u16string file_name = AUnitName + u".pas";
  TLibraryUnit unit(AUnitName);
  unit.SetUnitMap(&APlan.Map);
  unit.SetNote(std::move(ANote));
  UseUnits(unit, std::move(AUses));

  TArchiveRunCounts counts;
  TLibrarySink sink(unit, AFolder.UnitPath(file_name));
  for (const std::u16string& input : AInputs) {
    TRunPlan plan = APlan;
    plan.Input = input;
    plan.Kind = ArchiveKindOf(input);
    if (plan.Archive()) {
      RunClassPipeline(plan, sink, AListing, counts);
    } else {
      // A class file, listed as in class-file mode; a failure ends the run.
      if (auto step = sink.Convert(TJavaFileClass(input, AListing))) step->Commit();
      ++counts.ClassesRead;
    }
  }
  std::size_t outside = 0;
  // Written as it is made: a unit of a large input runs to tens of megabytes.
  const TLibraryUnit::TText text = unit.TakeText(APlan.Threads, &outside);
  for (const std::u16string& name : text.WithoutMembers()) {
    // Its members are lost as a skipped entry's would be.
    ErrorLine(u"quillon: " + EscapeForReport(sink.UnitFile()) + u": class " + EscapeForReport(name) + u" of " +
              EscapeForReport(sink.EntryOf(name)) + u" is declared without members: " +
              Ascii(EOutOfMemory(kMsgOutOfMemory).KindName()) + u": " + EscapeForReport(kMsgOutOfMemory));
    ++counts.EntriesSkipped;
  }
  AFolder.Save(file_name, [&](const TByteWriter& write) { text.Write(write); });
  counts.OutsideClasses = static_cast<std::int64_t>(outside);
  counts.UnitsWritten = 1;
  return counts;
}

TLibraryNames NamesInUnitFile(const std::u16string& AUnitFile, const std::vector<std::u16string>& AOwnClasses) {
  const std::optional<std::u16string> text = ReadUnitFile(AUnitFile);
  if (!text) return {};
  return TLibraryNames::Given(ReadUnitDeclarations(*text).Classes).Only(AOwnClasses);
}

TArchiveRunCounts RunUnitMode(const TRunPlan& APlan, TextSink& AListing) {
  // The names were checked with the options.
  const std::u16string& unit_name = *APlan.UnitName;
  TOutputFolder folder(APlan.OutputPath);
  folder.UnitPath(unit_name + u".pas");  // invalid characters show before anything is read
  folder.Check();

  std::vector<std::pair<std::u16string, TLibraryNames>> uses;
  for (const TUsesOption& option : APlan.Uses) {
    try {
      uses.emplace_back(option.UnitName, NamesOfUnit(option, folder));
    } catch (...) {
      // The archive's own message does not say which option named it.
      TFailure failure = CurrentFailure();
      failure.Message = u"--uses " + option.UnitName + u"=" + option.ArchivePath + u": " + failure.Message;
      throw TCarriedError(std::move(failure));
    }
  }
  return WriteLibraryUnit(APlan, unit_name, {APlan.Input}, std::move(uses), {}, folder, AListing);
}

}  // namespace quillon
