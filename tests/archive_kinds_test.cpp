// Archive kinds beyond the plain JAR: Android libraries with nested jars,
// JDK module files, archives with data ahead of the zip, and archives that
// arrive through a pipe.

#include <gtest/gtest.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_kind.h"
#include "archive/jar_file.h"
#include "archive/zip_archive.h"
#include "archive_fixtures.h"
#include "support/errors.h"
#include "support/streams.h"
#include "support/text.h"

namespace quillon {
namespace {

using test::Entry;
using test::TempFolder;
using test::WriteFile;
namespace fs = std::filesystem;

struct Seen {
  std::vector<std::string> handed;    // "name=bytes"
  std::vector<std::string> failures;  // "name: kind: message"
};

Seen Process(const std::string& path, ArchiveKind kind) {
  Seen seen;
  TJavaJarFile jar(FromUtf8(path), kind);
  jar.SetOnProcessFile([&](TJavaJarFile*, TStream& stream, const std::u16string& name) {
    const auto& bytes = dynamic_cast<TMemoryStream&>(stream).Bytes();
    seen.handed.push_back(ToUtf8(name) + "=" + std::string(bytes.begin(), bytes.end()));
  });
  jar.SetOnEntryFailure([&](const std::u16string& name, const Exception& error) {
    seen.failures.push_back(ToUtf8(name) + ": " + error.KindName() + ": " + ToUtf8(error.Message()));
  });
  jar.Process();
  return seen;
}

// Adds `delta` to every offset of an archive without a comment that has
// `delta` bytes ahead of it, as a tool does that fixes up such an archive.
void ShiftOffsets(std::string& zip, std::uint32_t delta) {
  const std::size_t end = zip.size() - 22;
  const std::uint32_t count = test::GetLE(zip, end + 10, 2);
  const std::uint32_t directory = test::GetLE(zip, end + 16, 4);
  test::PutLE(zip, end + 16, 4, directory + delta);
  std::size_t record = directory + delta;  // where it stands now
  for (std::uint32_t i = 0; i < count; ++i) {
    test::PutLE(zip, record + 42, 4, test::GetLE(zip, record + 42, 4) + delta);
    record += 46 + test::GetLE(zip, record + 28, 2) + test::GetLE(zip, record + 30, 2) + test::GetLE(zip, record + 32, 2);
  }
}

TEST(ArchiveKinds, TheExtensionNamesTheKindExactly) {
  const struct {
    const char* path;
    ArchiveKind kind;
  } rows[] = {
      {"lib.jar", ArchiveKind::Jar},       {"lib.aar", ArchiveKind::Aar},    {"java.base.jmod", ArchiveKind::Jmod},
      {"dir/x.aar", ArchiveKind::Aar},     {"lib.JAR", ArchiveKind::None},   {"lib.Aar", ArchiveKind::None},
      {"lib.JMOD", ArchiveKind::None},     {"x.aar/Foo", ArchiveKind::None}, {"Foo.class", ArchiveKind::None},
      {"aar", ArchiveKind::None},          {"lib.aar.", ArchiveKind::None},
  };
  for (const auto& row : rows) EXPECT_EQ(ArchiveKindOf(FromUtf8(row.path)), row.kind) << row.path;
  for (const char* path : {"a|.aar", "a\".jmod", "a\n.jar", "<x>.aar"}) {
    try {
      ArchiveKindOf(FromUtf8(path));
      ADD_FAILURE() << path << ": no error";
    } catch (const EArgumentException& e) {
      EXPECT_EQ(e.Message(), kMsgInvalidCharsInFileName) << path;
    }
  }
}

TEST(ArchiveKinds, AndroidLibraryConvertsItsClassesJarAndLibsJarsInPlace) {
  TempFolder tmp;
  std::string good_lib = test::ZipBytes({{.name = "u/Bad.class", .data = "0123456789", .method = ZIP_CM_STORE},
                                   {.name = "u/U.class", .data = "U"}});
  good_lib[test::DataOffset(good_lib, "u/Bad.class")] ^= 1;
  test::MakeZip(tmp / "lib.aar",
                {
                    {.name = "AndroidManifest.xml", .data = "<manifest/>"},
                    {.name = "classes.jar",
                     .data = test::ZipBytes({{.name = "com/x/", .directory = true},
                                       {.name = "com/x/Foo.class", .data = "Foo"},
                                       {.name = "com/x/Foo$1.class", .data = "Foo$1", .method = ZIP_CM_STORE},
                                       {.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0"}})},
                    {.name = "libs/broken.jar", .data = "this is no zip archive"},
                    {.name = "libs/util.jar", .data = good_lib, .method = ZIP_CM_STORE},
                    {.name = "libs/sub/deep.jar", .data = test::ZipBytes({{.name = "D.class", .data = "D"}})},
                    {.name = "other.jar", .data = test::ZipBytes({{.name = "O.class", .data = "O"}})},
                    {.name = "Top.class", .data = "Top"},
                    {.name = "R.txt", .data = "int id x 0x7f010000"},
                });
  const Seen seen = Process(tmp / "lib.aar", ArchiveKind::Aar);
  EXPECT_EQ(seen.handed, (std::vector<std::string>{"classes.jar!/com/x/Foo.class=Foo",
                                                   "classes.jar!/com/x/Foo$1.class=Foo$1",
                                                   "libs/util.jar!/u/U.class=U", "Top.class=Top"}));
  EXPECT_EQ(seen.failures,
            (std::vector<std::string>{"libs/broken.jar: EAbZipInvalid: " + ToUtf8(kMsgNotAZip),
                                      "libs/util.jar!/u/Bad.class: EAbZipBadCRC: " + ToUtf8(kMsgBadCrc)}));

  // As a plain jar the nested jars are only entries.
  WriteFile(tmp / "lib.jar", test::ReadFile(tmp / "lib.aar"));
  EXPECT_EQ(Process(tmp / "lib.jar", ArchiveKind::Jar).handed, (std::vector<std::string>{"Top.class=Top"}));
}

// A nested jar whose directory points many records at one class: inside
// the nested jar as in a file, each byte is read for one entry only, so the
// class is handed on once and every other record fails on its own, through
// the walk's failure event, with the nested jar's name in front.
TEST(ArchiveKinds, NestedJarRecordsSharingOneClassAreReadOnce) {
  TempFolder tmp;
  const std::string klass = "class " + std::string(100, 'k');
  test::RawZip jar;
  test::RawZip::Record shared = jar.Add("p/C0000.class", klass);
  constexpr int kRecords = 1000;
  for (int i = 1; i < kRecords; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p/C%04d.class", i);
    shared.name = name;
    jar.AddRecord(shared);
  }
  // A nested jar large enough that the records' sizes together fit in it.
  jar.Add("pad.bin", std::string(300 * 1024, '\0'));
  test::MakeZip(tmp / "lib.aar", {{.name = "classes.jar", .data = jar.Bytes()}});
  ASSERT_LT(fs::file_size(tmp / "lib.aar"), 40u * 1024);

  std::vector<std::string> overlaps;
  for (int i = 1; i < kRecords; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "classes.jar!/p/C%04d.class", i);
    overlaps.push_back(std::string(name) + ": EAbInflateError: " + ToUtf8(kMsgEntryOverlaps));
  }
  const Seen seen = Process(tmp / "lib.aar", ArchiveKind::Aar);
  EXPECT_EQ(seen.handed, (std::vector<std::string>{"classes.jar!/p/C0000.class=" + klass}));
  EXPECT_EQ(seen.failures, overlaps);

  // Walk, which the threaded conversion uses, reports them alike.
  std::vector<std::string> handed;
  std::vector<std::string> failures;
  TJavaJarFile jar_file(FromUtf8(tmp / "lib.aar"), ArchiveKind::Aar);
  jar_file.Walk([&](std::uint64_t, const std::u16string& name, TAbRawEntry) { handed.push_back(ToUtf8(name)); },
                [&](std::uint64_t, const std::u16string& name, const Exception& error) {
                  failures.push_back(ToUtf8(name) + ": " + error.KindName() + ": " + ToUtf8(error.Message()));
                });
  EXPECT_EQ(handed, (std::vector<std::string>{"classes.jar!/p/C0000.class"}));
  EXPECT_EQ(failures, overlaps);
}

// Damage inside an Android library's nested jars fails the nested jar, or one
// of its entries, and nothing else.
TEST(ArchiveKinds, DamagedNestedJarsFailOnTheirOwn) {
  TempFolder tmp;
  test::RawZip shared;
  test::RawZip::Record record = shared.Add("S1.class", "shared");
  record.name = "S2.class";
  shared.AddRecord(record);
  shared.Add("S3.class", "third");
  test::RawZip odd;
  odd.Add("\x01.class", "odd", 0x0800);
  odd.Add("O.class", "O");
  std::string bad_crc = test::ZipBytes({{.name = "C.class", .data = "C"}});
  test::MakeZip(tmp / "lib.aar",
                {
                    // An empty entry read from memory (it once made a copy of nothing from nowhere).
                    {.name = "classes.jar",
                     .data = test::ZipBytes({{.name = "A.class", .data = "A"}, {.name = "E.class", .data = ""}})},
                    {.name = "libs/crc.jar", .data = bad_crc, .method = ZIP_CM_STORE},
                    {.name = "libs/cut.jar", .data = bad_crc.substr(0, bad_crc.size() - 30)},
                    {.name = "libs/shared.jar", .data = shared.Bytes()},
                    {.name = "libs/odd.jar", .data = odd.Bytes()},
                    {.name = "Z.class", .data = "Z"},
                });
  std::string bytes = test::ReadFile(tmp / "lib.aar");
  bytes[test::DataOffset(bytes, "libs/crc.jar") + 3] ^= 1;
  WriteFile(tmp / "lib.aar", bytes);

  const Seen seen = Process(tmp / "lib.aar", ArchiveKind::Aar);
  EXPECT_EQ(seen.handed, (std::vector<std::string>{"classes.jar!/A.class=A", "classes.jar!/E.class=",
                                                   "libs/shared.jar!/S1.class=shared",
                                                   "libs/shared.jar!/S3.class=third", "libs/odd.jar!/O.class=O",
                                                   "Z.class=Z"}));
  EXPECT_EQ(seen.failures,
            (std::vector<std::string>{
                "libs/crc.jar: EAbZipBadCRC: " + ToUtf8(kMsgBadCrc),
                "libs/cut.jar: EAbZipInvalid: " + ToUtf8(kMsgNotAZip),
                "libs/shared.jar!/S2.class: EAbInflateError: " + ToUtf8(kMsgEntryOverlaps),
                "libs/odd.jar!/\x01.class: EArgumentException: " + ToUtf8(kMsgInvalidCharsInFileName),
            }));
}

// The entries of a nested jar draw on the budget of the file the user gave,
// not on one of their own: a small library whose nested jar is large cannot
// inflate to 1032 times the nested jar.
TEST(ArchiveKinds, NestedJarsDrawOnTheBudgetOfTheFileGiven) {
  TempFolder tmp;
  constexpr std::size_t kMiB = 1 << 20;
  // 8 MiB of padding deflate to a few KiB in the library, so its budget is
  // about 8 MiB beyond the 1 MiB slack: the nested jar itself takes 8 MiB of
  // it, and of the classes of 1 MiB each only the first fits in the rest.
  const std::string jar = test::ZipBytes({
      {.name = "pad.bin", .method = ZIP_CM_STORE, .zeros = 8 * kMiB},
      {.name = "A.class", .zeros = kMiB},
      {.name = "B.class", .zeros = kMiB},
      {.name = "C.class", .zeros = kMiB},
  });
  test::MakeZip(tmp / "lib.aar", {{.name = "classes.jar", .data = jar}});
  const std::uint64_t budget = fs::file_size(tmp / "lib.aar") * kMaxInflateRatio + kMiB;
  ASSERT_GT(budget, jar.size() + kMiB);
  ASSERT_LT(budget, jar.size() + 2 * kMiB);

  const Seen seen = Process(tmp / "lib.aar", ArchiveKind::Aar);
  ASSERT_EQ(seen.handed.size(), 1u);
  EXPECT_EQ(seen.handed[0].substr(0, 21), "classes.jar!/A.class=");
  const std::string too_much = ": EAbInflateError: " + ToUtf8(kMsgArchiveInflatesTooMuch);
  EXPECT_EQ(seen.failures, (std::vector<std::string>{"classes.jar!/B.class" + too_much,
                                                     "classes.jar!/C.class" + too_much}));
}

TEST(ArchiveKinds, ModuleFileHandsOnTheClassesUnderClasses) {
  TempFolder tmp;
  const std::string zip = test::ZipBytes({
      {.name = "classes/module-info.class", .data = "module"},
      {.name = "classes/java/lang/X.class", .data = "X"},
      {.name = "bin/Tool.class", .data = "tool"},
      {.name = "lib/libx.so", .data = "ELF"},
  });
  WriteFile(tmp / "m.jmod", std::string("JM\x01\x00", 4) + zip);
  const Seen seen = Process(tmp / "m.jmod", ArchiveKind::Jmod);
  EXPECT_EQ(seen.handed,
            (std::vector<std::string>{"classes/module-info.class=module", "classes/java/lang/X.class=X"}));
  EXPECT_TRUE(seen.failures.empty());

  // Without its header a module file is no module file.
  for (const std::string& bytes : {zip, std::string("JM\x02\x00", 4) + zip, std::string("JM")}) {
    WriteFile(tmp / "bad.jmod", bytes);
    try {
      Process(tmp / "bad.jmod", ArchiveKind::Jmod);
      ADD_FAILURE() << "no error";
    } catch (const EAbZipInvalid& e) {
      EXPECT_EQ(e.Message(), kMsgNotAZip);
    }
  }
}

TEST(ArchiveKinds, DataAheadOfTheZipIsPassedOverWithOrWithoutAdjustedOffsets) {
  TempFolder tmp;
  const std::string stub = "#!/bin/sh\nexec java -jar \"$0\" \"$@\"\n";
  const std::string zip = test::ZipBytes({{.name = "A.class", .data = "A"}, {.name = "B.class", .data = "B"}});
  std::string adjusted = stub + zip;
  ShiftOffsets(adjusted, static_cast<std::uint32_t>(stub.size()));
  const std::string other = test::ZipBytes({{.name = "Z.class", .data = std::string(70000, 'z'), .method = ZIP_CM_STORE}});
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> handed;
  } rows[] = {
      {"script ahead, offsets from the zip's start", stub + zip, {"A.class=A", "B.class=B"}},
      {"script ahead, offsets adjusted", adjusted, {"A.class=A", "B.class=B"}},
      {"a whole other archive ahead", other + zip, {"A.class=A", "B.class=B"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(tmp / "run.jar", row.bytes);
    const Seen seen = Process(tmp / "run.jar", ArchiveKind::Jar);
    EXPECT_EQ(seen.handed, row.handed);
    EXPECT_TRUE(seen.failures.empty()) << seen.failures.front();
  }
}

TEST(ArchiveKinds, ArchiveFromAFifoIsReadWhole) {
  TempFolder tmp;
  const std::string fifo = tmp / "in.jar";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zip = test::ZipBytes({{.name = "A.class", .data = "A"}, {.name = "B.class", .data = std::string(300000, 'b')}});
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> handed;
  } rows[] = {
      {"a jar", zip, {"A.class=A", "B.class=" + std::string(300000, 'b')}},
      {"a jar with a script ahead", "#!/bin/sh\n" + zip, {"A.class=A", "B.class=" + std::string(300000, 'b')}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      for (std::size_t done = 0; done < row.bytes.size();) {
        const ssize_t n = ::write(fd, row.bytes.data() + done, row.bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
    const Seen seen = Process(fifo, ArchiveKind::Jar);
    writer.join();
    EXPECT_EQ(seen.handed, row.handed);
    EXPECT_TRUE(seen.failures.empty());
  }

  // What is not an archive fails as a file would.
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    EXPECT_EQ(::write(fd, "not a zip", 9), 9);
    ::close(fd);
  });
  try {
    Process(fifo, ArchiveKind::Jar);
    ADD_FAILURE() << "no error";
  } catch (const EAbZipInvalid& e) {
    EXPECT_EQ(e.Message(), kMsgNotAZip);
  }
  writer.join();
}

}  // namespace
}  // namespace quillon
