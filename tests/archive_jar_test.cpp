// The archive walker with a recording handler: which entries are handed on,
// in which order and with which bytes, and how failing entries are reported.

#include <gtest/gtest.h>
#include <zip.h>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

// Builds jars with the fixture helpers, damages some of them byte by byte, runs a `TJavaJarFile`
// over each and compares what came out with a fixed expectation. `Walk` installs both callbacks
// and records each handed entry as a `Handed` and each entry-failure event as a `Failure`, both in
// the order they fire. Tests that care only about order compare `Names`. The last tests call
// `Process` without `Walk` to count calls, or call the lower-level `Walk` method and inflate its
// raw entries on their own threads.
struct Handed {
  std::string name;
  std::string bytes;
  std::int64_t position;
  bool operator==(const Handed&) const = default;
};

// One entry-failure event: the entry name, the exception's kind name and its message. The
// defaulted == lets EXPECT_EQ compare whole vectors of them.
struct Failure {
  std::string name;
  std::string kind;
  std::string message;
  bool operator==(const Failure&) const = default;
};

// GoogleTest uses these overloads to print mismatches; a `Handed` prints its byte count, not its
// bytes, since some tests hand on large entries.
void PrintTo(const Handed& h, std::ostream* os) { *os << h.name << " [" << h.bytes.size() << " bytes]"; }
void PrintTo(const Failure& f, std::ostream* os) { *os << f.name << ": " << f.kind << ": " << f.message; }

// Walks an archive and records what the handler and the failure event saw.
struct Walk {
  std::vector<Handed> handed;
  std::vector<Failure> failures;
  // Called inside the handler; may raise to make the entry fail.
  std::function<void(const std::string& name)> on_entry;

  // A fresh jar object per call, so the callbacks capture this `Walk` and this jar only.
  void Run(const std::string& path) {
    TJavaJarFile jar(FromUtf8(path));
    jar.SetOnProcessFile([this, &jar](TJavaJarFile* sender, TStream& stream, const std::u16string& name) {
      EXPECT_EQ(sender, &jar);
      // The expectations depend on the stream being a `TMemoryStream`; a dynamic_cast to a
      // reference throws std::bad_cast when it is not.
      auto& memory = dynamic_cast<TMemoryStream&>(stream);
      // The position is read after handing; the tests expect it to equal the data length (for
      // example "last" gives 4), so the stream reaches the handler at its end.
      handed.push_back({ToUtf8(name), std::string(memory.Bytes().begin(), memory.Bytes().end()),
                        stream.Position()});
      // Runs after the entry is recorded, so an entry whose handler raises still shows up in
      // `handed` as well as in `failures`.
      if (on_entry) on_entry(ToUtf8(name));
    });
    jar.SetOnEntryFailure([this](const std::u16string& name, const Exception& error) {
      failures.push_back({ToUtf8(name), error.KindName(), ToUtf8(error.Message())});
    });
    jar.Process();
  }
};

std::vector<std::string> Names(const std::vector<Handed>& handed) {
  std::vector<std::string> names;
  for (const Handed& h : handed) names.push_back(h.name);
  return names;
}

// Only file entries whose names end in lowercase ".class" are handed on, in central-directory
// order rather than sorted ("com/z" before "com/a"). A bare ".class", a versioned entry and a
// zero-byte entry are kept. Upper or mixed case suffixes, longer suffixes, the "x.class/"
// directory and a file carrying the DOS directory bit 0x10 are left out.
TEST(JarWalker, HandsOnExactlyTheClassEntriesInDirectoryOrder) {
  TempFolder tmp;
  test::MakeZip(tmp / "lib.jar", {
      {.name = "META-INF/", .directory = true},
      {.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n"},
      {.name = "com/z/Last.class", .data = "last"},
      {.name = "com/a/First.class", .data = "first", .method = ZIP_CM_STORE},
      {.name = "Upper.CLASS", .data = "no"},
      {.name = "Mixed.Class", .data = "no"},
      {.name = ".class", .data = "bare"},
      {.name = "dir/.class", .data = "dir bare"},
      {.name = "x.class/", .directory = true},
      {.name = "flagged.class", .data = "", .dos_directory_bit = true},
      {.name = "x.classes", .data = "no"},
      {.name = "x.class.bak", .data = "no"},
      {.name = "META-INF/versions/9/V.class", .data = "versioned"},
      {.name = "Empty.class", .data = ""},
  });
  Walk walk;
  walk.Run(tmp / "lib.jar");
  const std::vector<Handed> expected = {
      {"com/z/Last.class", "last", 4},
      {"com/a/First.class", "first", 5},
      {".class", "bare", 4},
      {"dir/.class", "dir bare", 8},
      {"META-INF/versions/9/V.class", "versioned", 9},
      {"Empty.class", "", 0},
  };
  EXPECT_EQ(walk.handed, expected);
  EXPECT_TRUE(walk.failures.empty());
}

// Names differing only in case are both handed; "q/B.CLASS" is left out for its uppercase suffix,
// not for matching "q/b.class".
TEST(JarWalker, EntriesWithEqualOrCaseFoldedNamesAreEachReadOnce) {
  TempFolder tmp;
  test::MakeZip(tmp / "case.jar", {
      {.name = "p/a.class", .data = "small a"},
      {.name = "p/A.class", .data = "big A"},
      {.name = "q/b.class", .data = "lower b"},
      {.name = "q/B.CLASS", .data = "upper B"},
      {.name = "r/c.class", .data = "first c"},
      {.name = "r/d.class", .data = "second c"},
  });
  // Two records with the very same name: libzip will not write that.
  std::string bytes = test::ReadFile(tmp / "case.jar");
  // Both names have nine characters, as `RenameEntry` requires; afterwards two records named
  // "r/c.class" each hand on their own data.
  test::RenameEntry(bytes, "r/d.class", "r/c.class");
  WriteFile(tmp / "case.jar", bytes);

  Walk walk;
  walk.Run(tmp / "case.jar");
  const std::vector<Handed> expected = {
      {"p/a.class", "small a", 7},
      {"p/A.class", "big A", 5},
      {"q/b.class", "lower b", 7},
      {"r/c.class", "first c", 7},
      {"r/c.class", "second c", 8},
  };
  EXPECT_EQ(walk.handed, expected);
  EXPECT_TRUE(walk.failures.empty());
}

// A zero-byte file, an archive that is only an end record, and an archive without class entries
// all pass without an error or a handed entry.
TEST(JarWalker, ArchivesWithoutClassEntries) {
  TempFolder tmp;
  WriteFile(tmp / "empty.jar", "");
  test::MakeZip(tmp / "resources.jar", {
      {.name = "META-INF/", .directory = true},
      {.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n"},
      {.name = "res/icon.png", .data = "png"},
  });
  WriteFile(tmp / "nothing.jar", test::EmptyZip());
  for (const char* name : {"empty.jar", "nothing.jar", "resources.jar"}) {
    SCOPED_TRACE(name);
    Walk walk;
    EXPECT_NO_THROW(walk.Run(tmp / name));
    EXPECT_TRUE(walk.handed.empty());
    EXPECT_TRUE(walk.failures.empty());
  }
}

// Each damaged entry is reported once and skipped, and the good entries on both ends are still
// handed.
TEST(JarWalker, FailingEntriesAreSkippedReportedAndTheWalkGoesOn) {
  TempFolder tmp;
  std::vector<Entry> entries = {
      {.name = "a/Good1.class", .data = "good one"},
      {.name = "a/Deflate.class", .data = std::string(4000, 'd')},
      {.name = "a/Crc.class", .data = "0123456789", .method = ZIP_CM_STORE},
      {.name = "a/Bomb.class", .data = std::string(8 * 1024 * 1024, '\0')},
      {.name = "a/Huge.class", .data = "huge"},
      {.name = "a/Method.class", .data = "method"},
      {.name = "a/Tab\t.class", .data = "tab"},
      {.name = "a/Line\n.class", .data = "line feed"},
      {.name = "a/Pipe|.class", .data = "pipe"},
      {.name = "a/Good2.class", .data = "good two", .method = ZIP_CM_STORE},
  };
  // Traditional PKWARE encryption is tested only where this libzip build supports it.
  const bool encryption = zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1) != 0;
  if (encryption)
    entries.insert(entries.end() - 1, {.name = "a/Secret.class", .data = "secret", .encryption = ZIP_EM_TRAD_PKWARE});
  test::MakeZip(tmp / "bad.jar", entries);
  std::string bytes = test::ReadFile(tmp / "bad.jar");
  const std::size_t deflate_at = test::DataOffset(bytes, "a/Deflate.class");
  // Four 0xFF bytes start the deflate stream with the reserved block type, so inflating fails.
  for (std::size_t i = 0; i < 4; ++i) bytes[deflate_at + i] = '\xFF';
  bytes[test::DataOffset(bytes, "a/Crc.class")] ^= 1;
  // 8 MiB of zeros deflates to little; both records now claim 100 bytes, so inflating yields more
  // than declared.
  test::PatchEntry(bytes, "a/Bomb.class", test::kUncompressedSize, 100);
  // Claims 0x7FFFFFFF (2147483647) bytes for a four-byte entry, which is reported with the
  // too-large message.
  test::PatchEntry(bytes, "a/Huge.class", test::kUncompressedSize, 0x7FFFFFFF);
  // A method number the walker does not support; its message names the number.
  test::PatchEntry(bytes, "a/Method.class", test::kMethod, 14);
  WriteFile(tmp / "bad.jar", bytes);

  Walk walk;
  walk.Run(tmp / "bad.jar");
  EXPECT_EQ(Names(walk.handed), (std::vector<std::string>{"a/Good1.class", "a/Good2.class"}));
  // Failures are expected in directory order.
  std::vector<Failure> expected = {
      {"a/Deflate.class", "EAbInflateError", ToUtf8(kMsgInflateFailed)},
      {"a/Crc.class", "EAbZipBadCRC", ToUtf8(kMsgBadCrc)},
      {"a/Bomb.class", "EAbInflateError", ToUtf8(kMsgEntryTooLong)},
      {"a/Huge.class", "EAbInflateError", ToUtf8(kMsgEntryTooLarge)},
      {"a/Method.class", "EAbZipInvalidMethod", "Unsupported compression method 14"},
      {"a/Tab\t.class", "EArgumentException", ToUtf8(kMsgInvalidCharsInFileName)},
      {"a/Line\n.class", "EArgumentException", ToUtf8(kMsgInvalidCharsInFileName)},
      {"a/Pipe|.class", "EArgumentException", ToUtf8(kMsgInvalidCharsInFileName)},
  };
  if (encryption) expected.push_back({"a/Secret.class", "EAbZipEncrypted", ToUtf8(kMsgEncrypted)});
  EXPECT_EQ(walk.failures, expected);
}

// Names as other tools write them: Python's zipfile flags every name that is
// not ASCII as UTF-8, control characters and all; libzip refuses a whole
// archive with such a record. Each oddity is the affair of its own entry.
TEST(JarWalker, OddEntryNamesFailOnlyTheirEntry) {
  TempFolder tmp;
  // General purpose bit 11: the name is UTF-8.
  constexpr std::uint16_t kUtf8 = 0x0800;
  // Built by hand because libzip refuses archives with these records.
  test::RawZip zip;
  zip.Add("A.class", "a");
  // Valid UTF-8 followed by the control byte 0x01, the only name here that fails its entry.
  zip.Add("\xc3\xa4\x01" "b.class", "x", kUtf8);
  zip.Add("B.class", "b");
  zip.Add("c\xff.class", "c", kUtf8);                      // flagged, but no UTF-8
  zip.Add("D.class", "d", 0, "Elsewhere.class");           // the local header names another
  zip.Add("E.class", "e", kUtf8);
  zip.records.back().comment = "note\x01";                 // a flagged comment with a control character
  zip.Add("\xc3\xa9t\xc3\xa9.class", "f", kUtf8);
  WriteFile(tmp / "odd.jar", zip.Bytes());

  Walk walk;
  walk.Run(tmp / "odd.jar");
  // The invalid byte 0xFF comes out as U+FFFD, and the entry with the mismatched local name comes
  // out under its directory name.
  EXPECT_EQ(Names(walk.handed), (std::vector<std::string>{"A.class", "B.class", "c\xef\xbf\xbd.class", "D.class",
                                                          "E.class", "\xc3\xa9t\xc3\xa9.class"}));
  const std::vector<Failure> expected = {
      {"\xc3\xa4\x01" "b.class", "EArgumentException", ToUtf8(kMsgInvalidCharsInFileName)},
  };
  EXPECT_EQ(walk.failures, expected);
}

// Damaged data and absurd sizes on entries without a lowercase ".class" suffix cause neither a
// handing nor a failure.
TEST(JarWalker, EntriesThatAreNotClassesAreNeverDecompressed) {
  TempFolder tmp;
  test::MakeZip(tmp / "skip.jar", {
      {.name = "Damaged.CLASS", .data = std::string(4000, 'd')},
      {.name = "damaged.bin", .data = std::string(4000, 'd')},
      {.name = "Huge.txt", .data = "huge"},
  });
  std::string bytes = test::ReadFile(tmp / "skip.jar");
  for (const char* name : {"Damaged.CLASS", "damaged.bin"}) {
    const std::size_t at = test::DataOffset(bytes, name);
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = '\xFF';
  }
  // Close to 4 GiB declared for four bytes.
  test::PatchEntry(bytes, "Huge.txt", test::kUncompressedSize, 0xFFFFFFF0u);
  WriteFile(tmp / "skip.jar", bytes);
  Walk walk;
  walk.Run(tmp / "skip.jar");
  EXPECT_TRUE(walk.handed.empty());
  EXPECT_TRUE(walk.failures.empty());
}

// With no OnProcessFile handler set, a damaged class entry raises no failure event.
TEST(JarWalker, WithoutAHandlerNothingIsDecompressed) {
  TempFolder tmp;
  test::MakeZip(tmp / "a.jar", {{.name = "Bad.class", .data = std::string(4000, 'd')}});
  std::string bytes = test::ReadFile(tmp / "a.jar");
  bytes[test::DataOffset(bytes, "Bad.class")] = '\xFF';
  WriteFile(tmp / "a.jar", bytes);
  int failures = 0;
  TJavaJarFile jar(FromUtf8(tmp / "a.jar"));
  jar.SetOnEntryFailure([&](const std::u16string&, const Exception&) { ++failures; });
  EXPECT_NO_THROW(jar.Process());
  EXPECT_EQ(failures, 0);
}

// Every kind of exception a handler raises fails only its entry: quillon's `Exception` keeps its
// message, std::bad_alloc and std::length_error both become EOutOfMemory, and any other
// std::exception becomes an `Exception` carrying what(). The walk still reaches "Z.class".
TEST(JarWalker, HandlerErrorsSkipOnlyTheirEntry) {
  TempFolder tmp;
  test::MakeZip(tmp / "h.jar", {
      {.name = "A.class", .data = "a"},
      {.name = "Parse.class", .data = "p"},
      {.name = "Memory.class", .data = "m"},
      {.name = "Length.class", .data = "l"},
      {.name = "Odd.class", .data = "o"},
      {.name = "Z.class", .data = "z"},
  });
  Walk walk;
  walk.on_entry = [](const std::string& name) {
    if (name == "Parse.class") throw Exception(u"File invalid");
    if (name == "Memory.class") throw std::bad_alloc();
    if (name == "Length.class") {
      std::vector<int> v;
      // reserve throws std::length_error for any count above max_size().
      v.reserve(v.max_size() + 1);  // a size no container can hold
    }
    if (name == "Odd.class") throw std::runtime_error("odd");
  };
  walk.Run(tmp / "h.jar");
  EXPECT_EQ(Names(walk.handed), (std::vector<std::string>{"A.class", "Parse.class", "Memory.class",
                                                          "Length.class", "Odd.class", "Z.class"}));
  const std::vector<Failure> expected = {
      {"Parse.class", "Exception", "File invalid"},
      {"Memory.class", "EOutOfMemory", "Zu wenig Arbeitsspeicher"},
      {"Length.class", "EOutOfMemory", "Zu wenig Arbeitsspeicher"},
      {"Odd.class", "Exception", "odd"},
  };
  EXPECT_EQ(walk.failures, expected);
}

// Errors that concern the whole archive leave `Process` as exceptions, before any handler or
// failure event runs. Open errors name the path and the system's reason.
TEST(JarWalker, ArchiveLevelErrorsLeaveProcess) {
  TempFolder tmp;
  // Starts with "PK" but has no end record.
  WriteFile(tmp / "text.jar", "PK but not really a zip archive");
  fs::create_directory(tmp.path() / "folder.jar");
  struct Row {
    const char* file;
    const char* kind;
    std::string message;
  };
  const Row rows[] = {
      {"text.jar", "EAbZipInvalid", "Invalid file - not a PKZip file"},
      {"missing.jar", "EFOpenError",
       "Datei " + (tmp / "missing.jar") + " kann nicht geöffnet werden. No such file or directory"},
      {"folder.jar", "EFOpenError",
       "Datei " + (tmp / "folder.jar") + " kann nicht geöffnet werden. Is a directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    Walk walk;
    try {
      walk.Run(tmp / row.file);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.KindName(), row.kind);
      EXPECT_EQ(ToUtf8(e.Message()), row.message);
    }
    EXPECT_TRUE(walk.handed.empty());
    EXPECT_TRUE(walk.failures.empty());
  }
}

// The second `Process` sees the rewritten archive: one call, then two, three in all.
TEST(JarWalker, EachProcessReadsTheArchiveAnew) {
  TempFolder tmp;
  test::MakeZip(tmp / "a.jar", {{.name = "A.class", .data = "one"}});
  int calls = 0;
  TJavaJarFile jar(FromUtf8(tmp / "a.jar"));
  jar.SetOnProcessFile([&](TJavaJarFile*, TStream&, const std::u16string&) { ++calls; });
  jar.Process();
  test::MakeZip(tmp / "a.jar", {{.name = "A.class", .data = "one"}, {.name = "B.class", .data = "two"}});
  jar.Process();
  EXPECT_EQ(calls, 3);
}

// Positions count every directory record, classes or not: "notes.txt" takes 1, so "B.class" is 3.
// A bad method fails during `Walk`, while the CRC flip shows only when the raw entry is inflated.
TEST(JarWalker, WalkHandsOutStoredEntriesForInflatingElsewhere) {
  TempFolder tmp;
  const std::string big(200000, 'b');
  test::MakeZip(tmp / "w.jar", {
      {.name = "A.class", .data = "a"},
      {.name = "notes.txt", .data = "n"},
      {.name = "Method.class", .data = "m"},
      {.name = "B.class", .data = big},
      {.name = "Crc.class", .data = "0123456789", .method = ZIP_CM_STORE},
  });
  std::string bytes = test::ReadFile(tmp / "w.jar");
  test::PatchEntry(bytes, "Method.class", test::kMethod, 14);
  bytes[test::DataOffset(bytes, "Crc.class")] ^= 1;
  WriteFile(tmp / "w.jar", bytes);

  struct Out {
    std::uint64_t position;
    std::string name;
    TAbRawEntry raw;
  };
  std::vector<Out> out;
  std::vector<std::string> walk_failures;
  TJavaJarFile jar(FromUtf8(tmp / "w.jar"));
  jar.Walk([&](std::uint64_t position, const std::u16string& name,
               TAbRawEntry raw) { out.push_back({position, ToUtf8(name), std::move(raw)}); },
           [&](std::uint64_t position, const std::u16string& name, const Exception& error) {
             walk_failures.push_back(std::to_string(position) + " " + ToUtf8(name) + ": " + error.KindName());
           });
  EXPECT_EQ(walk_failures, (std::vector<std::string>{"2 Method.class: EAbZipInvalidMethod"}));
  ASSERT_EQ(out.size(), 3u);

  // Inflated on other threads, the entries come out as Process gives them.
  std::vector<std::string> results(out.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // i is captured by value; every other name is shared by reference and outlives the threads
    // through the join below.
    threads.emplace_back([&, i] {
      try {
        const std::vector<std::uint8_t> data = InflateRawEntry(out[i].raw);
        results[i] = std::string(data.begin(), data.end());
      } catch (const Exception& e) {
        results[i] = e.KindName();
      }
    });
  }
  // Every thread is joined before any result is read.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(out[0].position, 0u);
  EXPECT_EQ(out[0].name, "A.class");
  EXPECT_EQ(results[0], "a");
  EXPECT_EQ(out[1].position, 3u);
  EXPECT_EQ(out[1].name, "B.class");
  EXPECT_EQ(results[1], big);
  EXPECT_EQ(out[2].position, 4u);
  EXPECT_EQ(results[2], "EAbZipBadCRC");
}

}  // namespace
}  // namespace quillon
