#include "frontend/unit_mode.h"

#include <cerrno>

#include "archive/archive_kind.h"
#include "archive/jar_file.h"
#include "classfile/class_file.h"
#include "generator/library_unit.h"
#include "generator/pascal_text.h"
#include "support/codepage.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/safe_save.h"
#include "support/streams.h"
#include "support/text.h"
#include "support/text_sink.h"

namespace quillon {

namespace {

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

TArchiveRunCounts RunUnitMode(const std::u16string& AUnitName, const std::vector<TUsesOption>& AUses,
                              const std::u16string& AInputPath, const std::u16string& AOutputPath,
                              unsigned AThreads, TextSink& AListing) {
  if (!IsPascalUnitName(AUnitName))
    throw EArgumentException(u"--unit " + AUnitName + u": not a Pascal unit name");
  for (const TUsesOption& uses : AUses)
    if (!IsPascalUnitName(uses.UnitName))
      throw EArgumentException(u"--uses " + uses.UnitName + u": not a Pascal unit name");
  const std::u16string path = AOutputPath.empty() ? AUnitName + u".pas" : CombinePath(AOutputPath, AUnitName + u".pas");
  if (const int error = FolderWriteError(AOutputPath); error != 0)
    throw MakeCreateError(ExpandFileName(AOutputPath), error);

  TLibraryUnit unit(AUnitName);
  for (const TUsesOption& uses : AUses) unit.UseUnit(uses.UnitName, NamesOfUnit(uses.UnitName, uses.ArchivePath));

  TArchiveRunCounts counts;
  if (ArchiveKindOf(AInputPath) != ArchiveKind::None) {
    TArchiveRun run(AOutputPath, AThreads, AListing);
    run.SetLibrary(&unit);
    run.Run(AInputPath);
    counts = run.Counts();
  } else {
    // A class file, listed as in class-file mode; a failure ends the run.
    unit.Add(TJavaFileClass(AInputPath, AListing));
    counts.ClassesRead = 1;
  }

  const std::string bytes = TextToAnsi(unit.BuildText(AThreads));
  if (!AOutputPath.empty() && !ForceDirectories(AOutputPath)) {
    const int error = errno;
    throw MakeCreateError(ExpandFileName(AOutputPath), error);
  }
  SaveFileReplacing(path, bytes);
  counts.UnitsWritten = 1;
  return counts;
}

}  // namespace quillon
