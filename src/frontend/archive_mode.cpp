#include "frontend/archive_mode.h"

#include <cerrno>

#include "archive/jar_file.h"
#include "classfile/class_file.h"
#include "generator/unit_writer.h"
#include "support/codepage.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/paths.h"
#include "support/safe_save.h"
#include "support/streams.h"
#include "support/text.h"

namespace quillon {

namespace {

// An entry name may hold a line break or other control characters (that is
// one reason it was skipped); escaped, the report stays one line.
std::u16string Printable(std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c < 32 || c == 127) {
      out += u"\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

bool IsArchiveInput(const std::u16string& AInputPath) { return PathExtension(AInputPath) == u".jar"; }

TArchiveRun::TArchiveRun(std::u16string AOutputPath) : FOutputPath(std::move(AOutputPath)) {}

void TArchiveRun::Run(const std::u16string& AArchivePath) {
  // One error for the whole run, instead of one skipped entry per class.
  // Nothing is made yet: an archive without classes leaves no folder behind.
  if (const int error = FolderWriteError(FOutputPath); error != 0)
    throw MakeCreateError(ExpandFileName(FOutputPath), error);
  TJavaJarFile jar(AArchivePath);
  jar.SetOnProcessFile([this](TJavaJarFile* Sender, TStream& AStream, const std::u16string& AFileName) {
    ProcessJarEntry(Sender, AStream, AFileName);
  });
  jar.SetOnEntryFailure([this](const std::u16string& AEntryName, const Exception& AError) {
    ReportSkippedEntry(AEntryName, AError);
  });
  jar.Process();
}

void TArchiveRun::ProcessJarEntry(TJavaJarFile* /*Sender*/, TStream& AStream, const std::u16string& AFileName) {
  const TConvertedEntry entry = ConvertEntry(AStream, AFileName);
  ++FCounts.ClassesRead;
  CommitEntry(entry);
}

TConvertedEntry TArchiveRun::ConvertEntry(TStream& AStream, const std::u16string& AEntryName) {
  AStream.SetPosition(0);
  const TJavaFileClass java_class(AStream, AEntryName);
  TUnitText unit = BuildUnitText(java_class);
  return {AEntryName, unit.UnitName + u".pas", TextToAnsi(unit.Text)};
}

void TArchiveRun::MakeOutputFolder() {
  if (FOutputPath.empty()) return;
  if (!ForceDirectories(FOutputPath)) {
    const int error = errno;
    throw MakeCreateError(ExpandFileName(FOutputPath), error);
  }
  FFolderMade = true;
}

void TArchiveRun::CommitEntry(const TConvertedEntry& AEntry) {
  const std::u16string path =
      FOutputPath.empty() ? AEntry.UnitFileName : CombinePath(FOutputPath, AEntry.UnitFileName);
  if (!FFolderMade) MakeOutputFolder();
  try {
    SaveFileReplacing(path, AEntry.UnitBytes);
  } catch (const EFCreateError&) {
    // The folder may have gone away since it was made: make it once more.
    if (FOutputPath.empty() || !ForceDirectories(FOutputPath)) throw;
    SaveFileReplacing(path, AEntry.UnitBytes);
  }
  ++FCounts.UnitsWritten;
  const auto [earlier, inserted] = FUnitsWritten.try_emplace(AEntry.UnitFileName, AEntry.EntryName);
  if (!inserted) {
    ErrorLine(u"quillon: " + Printable(path) + u" replaced: " + Printable(AEntry.EntryName) + u" and " +
              Printable(earlier->second) + u" map to one unit");
    earlier->second = AEntry.EntryName;
  }
}

void TArchiveRun::ReportSkippedEntry(const std::u16string& AEntryName, const Exception& AError) {
  ++FCounts.EntriesSkipped;
  ErrorLine(u"quillon: skipped " + Printable(AEntryName) + u": " + Ascii(AError.KindName()) + u": " +
            Printable(AError.Message()));
}

TArchiveRunCounts RunArchiveMode(const std::u16string& AArchivePath, const std::u16string& AOutputPath) {
  TArchiveRun run(AOutputPath);
  run.Run(AArchivePath);
  return run.Counts();
}

}  // namespace quillon
