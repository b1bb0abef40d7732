// The Windows platform floor's path rules and file calls, checked where the
// program's own runs do not reach: roots of every kind of path, what the
// file systems take, long paths through every call. Run under Wine by
// tests/windows/under_wine.sh in a scratch folder:
//   quillon_platform_check.exe
// Exit status 0 when every check holds; a line per failed check.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/atomic_save.h"
#include "platform/file.h"
#include "platform/file_names.h"
#include "platform/folders.h"
#include "platform/utf8.h"
#include "platform/win32/api_path.h"
#include "support/paths.h"

namespace {

using namespace quillon;

int failures = 0;

std::string Shown(std::u16string_view text) { return platform::ToUtf8(text); }

void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::printf("FAILED: %s\n", what.c_str());
  ++failures;
}

void PathRules() {
  const struct {
    const char16_t* path;
    std::size_t root;
    bool absolute;
  } rows[] = {
      {u"", 0, false},
      {u"lib.jar", 0, false},
      {u"units\\x", 0, false},
      {u"\\units", 1, false},  // the current drive's root
      {u"/units", 1, false},
      {u"C:", 2, false},  // the current folder of drive C:
      {u"c:units", 2, false},
      {u"C:\\", 3, true},
      {u"C:/units/x", 3, true},
      {u"\\\\server\\share", 14, true},
      {u"\\\\server\\share\\", 15, true},
      {u"//server/share/units", 15, true},
      {u"\\\\server", 8, true},
      {u"\\\\?\\C:\\units", 7, true},
      {u"\\\\?\\UNC\\server\\share\\units", 21, true},
      {u"\\\\.\\NUL", 7, true},
  };
  for (const auto& row : rows) {
    Check(platform::RootLength(row.path) == row.root,
          "RootLength(" + Shown(row.path) + ") = " + std::to_string(platform::RootLength(row.path)));
    Check(platform::IsAbsolutePath(row.path) == row.absolute, "IsAbsolutePath(" + Shown(row.path) + ")");
  }
  Check(platform::IsPathSeparator(u'/') && platform::IsPathSeparator(u'\\') && platform::kPathSeparator == u'\\',
        "separators");
  // The folder part keeps a root whole; joining takes the system's separator.
  Check(ExtractFileDir(u"C:\\lib.jar") == u"C:\\", "ExtractFileDir of a file in a drive's root");
  Check(ExtractFileDir(u"\\\\server\\share\\lib.jar") == u"\\\\server\\share\\", "ExtractFileDir on a share");
  Check(ExtractFileDir(u"units/sub\\x.pas") == u"units/sub", "ExtractFileDir with both slashes");
  Check(CombinePath(u"units", u"p.a.pas") == u"units\\p.a.pas", "CombinePath");
  Check(CombinePath(u"units/", u"p.a.pas") == u"units/p.a.pas", "CombinePath after a slash");
}

void FullPaths() {
  const std::u16string here = platform::FullPath(u"");
  Check(here.size() > 3 && here[1] == u':' && here[2] == u'\\', "FullPath of the current folder: " + Shown(here));
  Check(platform::FullPath(u"a/b/../c") == here + u"\\a\\c", "FullPath folds and turns slashes");
  // What Windows drops: the trailing dots and spaces of the last part, a
  // single trailing dot of any part.
  Check(platform::FullPath(u"units. ") == here + u"\\units", "FullPath of \"units. \"");
  Check(platform::FullPath(u"units.\\x") == here + u"\\units\\x", "FullPath of \"units.\\x\"");
  // The prefix only where a path is long, for a share in its own spelling.
  const std::wstring short_path = platform::win32::ApiPath(u"C:\\units\\x.pas");
  Check(short_path == L"C:\\units\\x.pas", "a short path keeps its spelling");
  const std::u16string long_name(300, u'x');
  const std::wstring long_path = platform::win32::ApiPath(u"C:\\units\\" + long_name);
  Check(long_path.rfind(L"\\\\?\\C:\\units\\", 0) == 0, "a long path takes \\\\?\\");
  const std::wstring long_share = platform::win32::ApiPath(u"\\\\server\\share\\" + long_name);
  Check(long_share.rfind(L"\\\\?\\UNC\\server\\share\\", 0) == 0, "a long share path takes \\\\?\\UNC\\");
  Check(platform::win32::ApiPath(u"\\\\?\\C:\\a\\..\\b") == L"\\\\?\\C:\\a\\..\\b", "a \\\\?\\ path is left alone");
}

void FileNames() {
  Check(platform::FileNamesIgnoreCase(), "letter case ignored");
  Check(platform::FileNameKey(u"p.a.pas") == platform::FileNameKey(u"P.A.PAS"), "one key in either case");
  Check(platform::FileNameKey(u"Grüße.pas") == platform::FileNameKey(u"GRÜßE.PAS"), "one key beyond ASCII");
  Check(platform::FileNameKey(u"p.a.pas") != platform::FileNameKey(u"p.b.pas"), "other names, other keys");
  for (const char16_t* name : {u"aux.Foo.pas", u"CON.pas", u"lpt\u00B9.x.pas", u"x.", u"x "})
    Check(!platform::FileNameProblem(name).empty(), "FileNameProblem(" + Shown(name) + ") says nothing");
  for (const char16_t* name : {u"p.aux.pas", u"Lib.pas", u"auxiliary.pas", u"com0.pas"})
    Check(platform::FileNameProblem(name).empty(), "FileNameProblem(" + Shown(name) + ")");
}

// Every call with a path deeper than 260 characters, and names beyond ASCII.
void LongAndWidePaths() {
  std::u16string deep = u"deep";
  while (platform::FullPath(deep).size() < 300) deep += u"\\a-folder-with-a-long-name";
  deep += u"\\Ausgänge";
  Check(ForceDirectories(deep).Code() == 0, "ForceDirectories of a deep folder");
  Check(platform::KindOfPath(deep) == platform::TPathKind::Folder, "KindOfPath of a deep folder");
  Check(!platform::TryFileIn(deep), "TryFileIn a deep folder");
  const std::u16string file = deep + u"\\p.Grüße.pas";
  {
    platform::TAtomicSave::Start(file, [](const platform::TByteWriter& write) { write("unit x;"); })->Commit();
  }
  Check(platform::KindOfPath(file) == platform::TPathKind::File, "a unit saved in a deep folder");
  platform::TSystemError error;
  platform::TFile read = platform::TFile::OpenForReading(file, error);
  char bytes[16] = {};
  Check(!error && read.IsRegular() && read.Size() == 7 && read.ReadAt(5, bytes, sizeof bytes, error) == 2 &&
            std::string(bytes, 2) == "x;" && read.ReadAt(7, bytes, sizeof bytes, error) == 0,
        "reading the deep unit");
  read.Close();
  const std::vector<platform::TFolderEntry> entries = platform::ListFolder(deep, error);
  Check(!error && entries.size() == 1 && entries[0].Name == u"p.Grüße.pas" &&
            entries[0].Kind == platform::TPathKind::File,
        "ListFolder of a deep folder");
  // A folder is refused as input with an error, not read.
  platform::TFile folder = platform::TFile::OpenForReading(deep, error);
  Check(static_cast<bool>(error) && !folder.IsOpen(), "a folder opened as a file");
}

}  // namespace

int main() {
  PathRules();
  FullPaths();
  FileNames();
  LongAndWidePaths();
  std::printf("%s\n", failures == 0 ? "platform checks passed" : "platform checks FAILED");
  return failures == 0 ? 0 : 1;
}
