#include "frontend/archive_mode.h"

#include "archive/jar_file.h"
#include "classfile/class_file.h"
#include "generator/unit_writer.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/paths.h"
#include "support/streams.h"
#include "support/text.h"

namespace quillon {

std::u16string OutputPath;

namespace {

int skipped_count = 0;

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

void ReportSkippedEntry(const std::u16string& AEntryName, const Exception& AError) {
  ++skipped_count;
  ErrorLine(u"quillon: skipped " + Printable(AEntryName) + u": " + Ascii(AError.KindName()) + u": " +
            Printable(AError.Message()));
}

}  // namespace

bool IsArchiveInput(const std::u16string& arg1) { return PathExtension(arg1) == u".jar"; }

void RunArchiveMode(const std::u16string& arg1, const std::u16string& arg2) {
  OutputPath = arg2;
  skipped_count = 0;
  TJavaJarFile jar(arg1);
  jar.SetOnProcessFile(ProcessJarEntry);
  jar.SetOnEntryFailure(ReportSkippedEntry);
  jar.Process();
}

int ArchiveModeSkippedCount() { return skipped_count; }

void ProcessJarEntry(TJavaJarFile* /*Sender*/, TStream& AStream, const std::u16string& AFileName) {
  AStream.SetPosition(0);
  const TJavaFileClass java_class(AStream, AFileName);
  DumpJavaClass(java_class, OutputPath);
}

}  // namespace quillon
