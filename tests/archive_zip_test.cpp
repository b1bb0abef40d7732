// The zip layer on its own: directory, names, extraction results and the
// error kinds of damaged, unsupported and hostile entries.

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <sys/resource.h>

#include "archive/zip_archive.h"
#include "archive_fixtures.h"
#include "support/errors.h"
#include "support/paths.h"
#include "support/streams.h"
#include "support/text.h"

namespace quillon {
namespace {

using test::Entry;
using test::TempFolder;
using test::WriteFile;
namespace fs = std::filesystem;

std::string Utf8(const std::u16string& text) { return ToUtf8(text); }

// The range constructor copies every byte Bytes() holds, NULs included, from the start of the
// buffer whatever the stream's Position.
std::string StreamText(const TMemoryStream& stream) {
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// Bytes that deflate well: `size` bytes of a short repeating pattern.
std::string Repeated(std::size_t size) {
  std::string s(size, '\0');
  // Index i picks a letter of the 8-character pattern, so size 10 gives "CAFEBABECA".
  for (std::size_t i = 0; i < size; ++i) s[i] = "CAFEBABE"[i % 8];
  return s;
}

// Rows show that directory order is kept (z/B.class stays ahead of a.txt) and that an entry counts
// as a directory by a trailing slash, a trailing backslash or the DOS directory bit, even with no
// slash ("flagged"). Names stored in code page 437 come back converted to UTF-8.
TEST(ZipArchive, LoadsEveryRecordInDirectoryOrder) {
  TempFolder tmp;
  const std::string path = tmp / "a.jar";
  test::MakeZip(path, {
      {.name = "z/", .directory = true},
      {.name = "z/B.class", .data = "b"},
      {.name = "a.txt", .data = "text"},
      {.name = "flagged", .data = "", .dos_directory_bit = true},
      {.name = "back\\", .data = ""},
      {.name = "caf\xc3\xa9.class", .data = "u", .name_encoding = ZIP_FL_ENC_UTF_8},
      // 0x82 is "é" in code page 437, and not valid UTF-8 on its own.
      {.name = "cp\x82.class", .data = "c", .name_encoding = ZIP_FL_ENC_CP437},
      {.name = "z/A.class", .data = "a"},
      // Not plain ASCII to libzip, so read as code page 437, where 0x01 is a glyph.
      {.name = "ctl\x01.class", .data = "x"},
  });
  TAbZipArchive archive(FromUtf8(path));
  archive.Load();
  const TAbZipItemList& items = archive.ItemList();
  struct Row {
    const char* name;
    bool directory;
  };
  // Names are expected in UTF-8: each byte the CP437 rows stored is replaced by its multi-byte
  // UTF-8 form, while the UTF-8 row passes through unchanged.
  const Row expected[] = {
      {"z/", true},        {"z/B.class", false},      {"a.txt", false},
      {"flagged", true},   {"back\\", true},          {"caf\xc3\xa9.class", false},
      {"cp\xc3\xa9.class", false}, {"z/A.class", false},
      {"ctl\xe2\x98\xba.class", false},
  };
  // ASSERT rather than EXPECT, so the loop never indexes past expected when the counts differ.
  ASSERT_EQ(items.Count(), std::size(expected));
  for (std::size_t i = 0; i < items.Count(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(Utf8(items[i].FileName()), expected[i].name);
    EXPECT_EQ(items[i].IsDirectory(), expected[i].directory);
    // Index is the entry's place in the central directory, which equals i only because ItemList
    // keeps directory order.
    EXPECT_EQ(items[i].Index(), i);
  }
}

// A record may carry the UTF-8 form of its name in an extra field (0x7075:
// version 1, the CRC-32 of the stored name, the name); libzip reads the name
// from there when the CRC matches the stored name, also where the stored
// name is plain ASCII.
TEST(ZipArchive, NamesFromTheUnicodeExtraFieldAsLibzipReadsThem) {
  // Builds the Unicode path field: id, data length 5 + name length (1 version byte and 4 CRC
  // bytes), version 1, the CRC of crc_of or, when crc_of is empty, of stored, then the UTF-8 name.
  // For "\xc3\x84.class", 8 bytes, the length is 13.
  const auto unicode_name = [](std::string_view stored, std::string_view crc_of, std::string_view utf8) {
    std::string field;
    test::AppendLE(field, 0x7075, 2);
    test::AppendLE(field, 5 + utf8.size(), 2);
    field += '\x01';
    test::AppendLE(field, test::RawZip::Crc32(crc_of.empty() ? stored : crc_of), 4);
    field += utf8;
    return field;
  };
  std::string timestamp;  // another field: the extended time stamp
  test::AppendLE(timestamp, 0x5455, 2);
  test::AppendLE(timestamp, 5, 2);
  // Flag byte 1 announces a modification time, and four zero bytes give it, filling the declared
  // length of 5.
  timestamp += std::string("\x01\0\0\0\0", 5);
  struct Row {
    const char* stored;
    std::string extra;
    const char* expected;
  };
  // Rows: the Unicode field alone; the same after another field, so it is found by its id and not
  // by its position; a stale CRC that falls back to the stored name; no Unicode field; no extra
  // field at all.
  const Row rows[] = {
      {"A.class", unicode_name("A.class", "", "\xc3\x84.class"), "\xc3\x84.class"},
      {"B.class", timestamp + unicode_name("B.class", "", "\xc3\x96.class"), "\xc3\x96.class"},
      // A CRC of another name shows a field made for a name since changed.
      {"C.class", unicode_name("C.class", "X.class", "\xc3\x9c.class"), "C.class"},
      {"D.class", timestamp, "D.class"},
      {"E.class", "", "E.class"},
  };
  test::RawZip zip;
  for (const Row& row : rows) zip.Add(row.stored, "x");
  // Extras are set after Add, relying on records[i] being the record Add made for rows[i].
  for (std::size_t i = 0; i < std::size(rows); ++i) zip.records[i].extra = rows[i].extra;
  TempFolder tmp;
  WriteFile(tmp / "u.jar", zip.Bytes());
  TAbZipArchive archive(FromUtf8(tmp / "u.jar"));
  archive.Load();
  ASSERT_EQ(archive.ItemList().Count(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].stored);
    EXPECT_EQ(Utf8(archive.ItemList()[i].FileName()), rows[i].expected);
  }
}

// An archive whose end record's comment holds a second directory and end
// record that describe its entry otherwise: libzip takes the first end record
// it finds, unzip the last. Whichever the layer took, its records would not be
// the ones libzip checked.
std::string TwoDirectoriesThatDisagree() {
  test::RawZip zip;
  zip.Add("A.class", "aaaa");
  const std::string first = zip.Bytes();
  // Assumes Bytes() ends in the 22-byte end record with an empty comment, so end_at is where that
  // record starts.
  const std::size_t end_at = first.size() - 22;
  test::RawZip other = zip;
  // One CRC bit flipped makes the second directory differ from the first in that record alone.
  other.records[0].crc ^= 1;
  const std::string second = other.Bytes();
  // The second directory's records run from Offset(), where the directory follows the entry data,
  // up to the end record.
  const std::string second_directory = second.substr(zip.Offset(), end_at - zip.Offset());
  std::string tail = second_directory;
  // End record fields in order: signature, two zero 2-byte disk numbers, entries on this disk,
  // total entries, directory size, directory offset, comment length.
  test::AppendLE(tail, 0x06054b50, 4);
  test::AppendLE(tail, 0, 4);
  test::AppendLE(tail, 1, 2);
  test::AppendLE(tail, 1, 2);
  test::AppendLE(tail, second_directory.size(), 4);
  test::AppendLE(tail, end_at + 22, 4);  // the second directory stands in the comment
  test::AppendLE(tail, 0, 2);
  std::string bytes = first;
  // Byte 20 of the first end record is its comment length; stretching it over the whole tail keeps
  // the file one archive for a reader that takes the first end record.
  test::PutLE(bytes, end_at + 20, 2, static_cast<std::uint32_t>(tail.size()));
  return bytes + tail;
}

TEST(ZipArchive, OpenAndLoadFailures) {
  TempFolder tmp;
  WriteFile(tmp / "text.jar", "this is plain text, no zip archive at all\n");
  test::MakeZip(tmp / "cut.jar", {{.name = "A.class", .data = Repeated(1000)}});
  // Without its last bytes the end-of-central-directory record is gone.
  const std::string whole = test::ReadFile(tmp / "cut.jar");
  WriteFile(tmp / "cut.jar", std::string_view(whole).substr(0, whole.size() - 10));
  // A directory with an archive's name reaches the open error for directories instead of a zip
  // error.
  fs::create_directory(tmp.path() / "folder.jar");
  WriteFile(tmp / "two.jar", TwoDirectoriesThatDisagree());

  struct Row {
    const char* file;
    const char* kind;
    std::u16string message;
  };
  const Row rows[] = {
      {"text.jar", "EAbZipInvalid", kMsgNotAZip},
      {"cut.jar", "EAbZipInvalid", kMsgNotAZip},
      {"two.jar", "EAbZipInvalid", kMsgArchiveInconsistent},
      {"missing.jar", "EFOpenError",
       u"Datei " + FromUtf8(tmp / "missing.jar") + u" kann nicht geöffnet werden. No such file or directory"},
      {"folder.jar", "EFOpenError",
       u"Datei " + FromUtf8(tmp / "folder.jar") + u" kann nicht geöffnet werden. Is a directory"},
  };
  // The archive is built inside try because the constructor can already throw, and ADD_FAILURE
  // flags a row that loads cleanly.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    try {
      TAbZipArchive archive(FromUtf8(tmp / row.file));
      archive.Load();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // KindName names the exception class, so catching the base Exception still checks the exact
      // kind.
      EXPECT_STREQ(e.KindName(), row.kind);
      EXPECT_EQ(Utf8(e.Message()), Utf8(row.message));
    }
  }
}

// The constructor alone throws, before any Load, and the message holds the path as ExpandFileName
// gives it: absolute, with "such/.." folded away.
TEST(ZipArchive, RelativePathInOpenErrorIsMadeAbsolute) {
  try {
    TAbZipArchive archive(u"no/such/../such.jar");
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), u"Datei " + ExpandFileName(u"no/such.jar") +
                               u" kann nicht geöffnet werden. No such file or directory");
  }
}

// Unlike the text file above, a zero-byte file raises no EAbZipInvalid and loads with no items.
TEST(ZipArchive, EmptyFileIsAnArchiveWithoutItems) {
  TempFolder tmp;
  WriteFile(tmp / "empty.jar", "");
  TAbZipArchive archive(FromUtf8(tmp / "empty.jar"));
  archive.Load();
  EXPECT_EQ(archive.ItemList().Count(), 0u);
}

// Reads one entry of an archive given as bytes; returns the error raised, if any.
struct UnzipResult {
  // Left empty when extraction succeeds; otherwise the KindName of the raised error.
  std::optional<std::string> kind;
  std::u16string message;
  // Keeps whatever was written before an error, so tests can check how much memory the extraction
  // reserved.
  TMemoryStream stream;
};

// Extracts the first entry whose UTF-8 name equals name. A Load error or a missing entry fails the
// test and leaves kind empty, while an extraction error is only recorded. archive is declared
// after tmp, so it is destroyed before the folder goes away.
void Unzip(const std::string& bytes, const std::string& name, UnzipResult& result) {
  TempFolder tmp;
  WriteFile(tmp / "t.zip", bytes);
  TAbZipArchive archive(FromUtf8(tmp / "t.zip"));
  try {
    archive.Load();
  } catch (const Exception& e) {
    ADD_FAILURE() << "Load: " << e.KindName() << ": " << Utf8(e.Message());
    return;
  }
  for (std::size_t i = 0; i < archive.ItemList().Count(); ++i) {
    if (Utf8(archive.ItemList()[i].FileName()) != name) continue;
    try {
      archive.UnzipToStream(archive.ItemList()[i], result.stream);
    } catch (const Exception& e) {
      result.kind = e.KindName();
      result.message = e.Message();
    }
    return;
  }
  ADD_FAILURE() << "no entry " << name;
}

TEST(ZipArchive, EntriesDrawOnOneInflateBudgetAndCannotReadTheSameDataTwice) {
  // Two records for the same data: the second finds its bytes claimed.
  std::string noise(50000, '\0');
  // Linear congruential noise keeps the top byte of each state; it compresses poorly, so A's data
  // spans many bytes for B to collide with.
  std::uint32_t seed = 1;
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  std::string bytes = test::ZipBytes({{.name = "A.class", .data = noise}, {.name = "B.class", .data = "b"}});
  // Offset of B's central directory record, which the fields below patch through their central
  // positions.
  const std::size_t b_record = test::FindRecord(bytes, "B.class", true);
  // Copies A's CRC and both sizes into B's record, so B describes exactly A's data.
  for (const test::Field& field : {test::kCrc, test::kCompressedSize, test::kUncompressedSize})
    test::PutLE(bytes, b_record + field.central, field.width, test::EntryField(bytes, "A.class", field));
  // Byte 42 of a central record holds its local header offset, and 0 is A's header, first in the
  // file.
  test::PutLE(bytes, b_record + 42, 4, 0);  // local header of A.class
  {
    // Opened from bytes in memory; the name serves only messages.
    TAbZipArchive archive(u"two.jar", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    archive.Load();
    TMemoryStream a;
    // A is read first and whole, which claims its byte range. B's later read of the same range
    // fails even through ReadRawEntry, not just UnzipToStream.
    archive.UnzipToStream(archive.ItemList()[0], a);
    EXPECT_EQ(StreamText(a), noise);
    try {
      archive.ReadRawEntry(archive.ItemList()[1]);
      ADD_FAILURE() << "no error";
    } catch (const EAbInflateError& e) {
      EXPECT_EQ(Utf8(e.Message()), Utf8(kMsgEntryOverlaps));
    }
  }

  // A budget shared with the archive an archive came from: that of an empty
  // file holds only the slack of 1 MiB.
  const std::string zeros = test::ZipBytes({{.name = "A.class", .zeros = 700000}, {.name = "B.class", .zeros = 700000}});
  // A budget of 0 leaves only the 1 MiB slack: the first 700000 bytes fit, and the second entry
  // brings the total to 1400000, over 1048576.
  auto budget = std::make_shared<TAbInflateBudget>(0);
  TAbZipArchive archive(u"nested.jar", std::vector<std::uint8_t>(zeros.begin(), zeros.end()), budget);
  archive.Load();
  // The archive keeps the shared budget it was given rather than making its own.
  EXPECT_EQ(archive.Budget(), budget);
  // DeclaredSize is the entry's declared uncompressed size.
  EXPECT_EQ(archive.ReadRawEntry(archive.ItemList()[0]).DeclaredSize, 700000u);
  try {
    archive.ReadRawEntry(archive.ItemList()[1]);
    ADD_FAILURE() << "no error";
  } catch (const EAbInflateError& e) {
    EXPECT_EQ(Utf8(e.Message()), Utf8(kMsgArchiveInflatesTooMuch));
  }
}

// Every entry of an archive read in directory order: "<name>=<bytes>", or
// "<name>: <kind>: <message>" for an entry that fails.
std::vector<std::string> ReadEveryEntry(const std::string& bytes) {
  // Entries are read in directory order because the first reader of shared bytes claims them. A
  // Load error is not caught here and fails the calling test.
  TempFolder tmp;
  WriteFile(tmp / "t.zip", bytes);
  TAbZipArchive archive(FromUtf8(tmp / "t.zip"));
  archive.Load();
  std::vector<std::string> out;
  for (std::size_t i = 0; i < archive.ItemList().Count(); ++i) {
    const TAbZipItem& item = archive.ItemList()[i];
    try {
      TMemoryStream stream;
      archive.UnzipToStream(item, stream);
      out.push_back(Utf8(item.FileName()) + "=" + StreamText(stream));
    } catch (const Exception& e) {
      out.push_back(Utf8(item.FileName()) + ": " + e.KindName() + ": " + Utf8(e.Message()));
    }
  }
  return out;
}

// A local header and data for "B.class" holding "bbbb", as a stored entry's
// data may quote it, and the record that points at it once it stands at `at`.
struct Quoted {
  std::string bytes;
  test::RawZip::Record record;
};
// Cutting the one-entry archive at Offset() leaves just B's local header and "bbbb". The record
// keeps Add's sizes and CRC, with its local offset moved to at. QuotedEntry(0) yields the same
// bytes, which the expectations use.
Quoted QuotedEntry(std::uint64_t at) {
  test::RawZip quoted;
  Quoted q;
  q.record = quoted.Add("B.class", "bbbb");
  q.record.local = at;
  q.bytes = quoted.Bytes().substr(0, quoted.Offset());
  return q;
}

TEST(ZipArchive, EntriesThatShareBytesAreReadOnlyOnceTheFirstInTheDirectory) {
  const std::string overlap = "B.class: EAbInflateError: " + Utf8(kMsgEntryOverlaps);
  const std::string overlap_a = "A.class: EAbInflateError: " + Utf8(kMsgEntryOverlaps);
  struct Row {
    const char* what;
    std::function<std::string()> make;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"two records for one local header",
       [] {
         test::RawZip zip;
         // Add returns the record, so renaming and adding it again gives a second central record
         // with A's offset, sizes and CRC.
         test::RawZip::Record b = zip.Add("A.class", "aaaa");
         b.name = "B.class";
         zip.AddRecord(b);
         zip.Add("C.class", std::string(4000, 'c'));  // room enough for both by their sizes
         return zip.Bytes();
       },
       {"A.class=aaaa", overlap, "C.class=" + std::string(4000, 'c')}},
      {"the same with sizes and offsets in Zip64 fields",
       [] {
         test::RawZip zip;
         test::RawZip::Record a = zip.Add("A.class", "aaaa");
         // The stored record and its copy both get zip64, so the duplicate also carries its sizes
         // and offset in the Zip64 extra field.
         zip.records[0].zip64 = a.zip64 = true;
         a.name = "B.class";
         zip.AddRecord(a);
         zip.Add("C.class", std::string(4000, 'c'));
         return zip.Bytes();
       },
       {"A.class=aaaa", overlap, "C.class=" + std::string(4000, 'c')}},
      {"the same with Zip64 end records",
       [] {
         test::RawZip zip;
         test::RawZip::Record b = zip.Add("A.class", "aaaa");
         b.name = "B.class";
         zip.AddRecord(b);
         zip.Add("C.class", std::string(4000, 'c'));
         zip.zip64_end = true;
         // The 9-byte prefix moves every entry away from the offsets the records hold, yet the
         // duplicate must still be found.
         return "launcher\n" + zip.Bytes();
       },
       {"A.class=aaaa", overlap, "C.class=" + std::string(4000, 'c')}},
      {"a record pointing at an entry quoted in another's data",
       [] {
         test::RawZip zip;
         // 30 bytes of fixed local header, 7 of the name and 2 of "xx" make 39, where the quoted
         // header begins inside A's data.
         const std::uint64_t quote_at = 30 + 7 + 2;  // A's header, name, "xx"
         const Quoted b = QuotedEntry(quote_at);
         zip.Add("A.class", "xx" + b.bytes + "yy");
         zip.AddRecord(b.record);
         return zip.Bytes();
       },
       {"A.class=xx" + QuotedEntry(0).bytes + "yy", overlap}},
      {"the same with the quoted entry first in the directory",
       [] {
         test::RawZip zip;
         const Quoted b = QuotedEntry(30 + 7 + 2);
         zip.Add("A.class", "xx" + b.bytes + "yy");
         // With B's record first, B reads its 4 bytes and then A, whose data holds them, is
         // refused.
         zip.records.insert(zip.records.begin(), b.record);
         return zip.Bytes();
       },
       {"B.class=bbbb", overlap_a}},
      {"a size one byte too long reaches the next local header",
       [] {
         test::RawZip zip;
         zip.Add("A.class", "aaaa");
         zip.Add("B.class", "bbbb");
         // Compressed size 5 over 4 stored bytes reaches the first byte of B's header. A fails as
         // too long, and B is still refused after that failed read.
         zip.records[0].compressed += 1;
         return zip.Bytes();
       },
       {"A.class: EAbInflateError: " + Utf8(kMsgEntryTooLong), overlap}},
      {"entries that touch, listed in another order than they stand",
       [] {
         test::RawZip zip;
         zip.Add("A.class", "aaaa");
         zip.Add("B.class", "bbbb");
         zip.Add("C.class", "");
         zip.Add("D.class", "dddd");
         // Read in reverse order, ranges that only touch are not overlaps, and the empty C.class
         // reads as empty.
         std::reverse(zip.records.begin(), zip.records.end());
         return zip.Bytes();
       },
       {"D.class=dddd", "C.class=", "B.class=bbbb", "A.class=aaaa"}},
      {"a launcher script ahead, offsets from the zip's start",
       [] {
         test::RawZip zip;
         test::RawZip::Record b = zip.Add("A.class", "aaaa");
         zip.Add("C.class", "cccc");
         b.name = "B.class";
         zip.AddRecord(b);
         // The shell prefix shifts the archive; A and C read, and B, a copy of A's record, is
         // refused.
         return "#!/bin/sh\nexec java -jar \"$0\"\n" + zip.Bytes();
       },
       {"A.class=aaaa", "C.class=cccc", overlap}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ReadEveryEntry(row.make()), row.expected);
  }
}

TEST(ZipUnzip, StoredDeflatedAndEmptyEntriesComeOutWhole) {
  // 300 KiB spans several read chunks, so the inflate loop runs more than once.
  const std::string big = Repeated(300 * 1024);  // several read chunks
  const std::string bytes = test::ZipBytes({
      {.name = "S.class", .data = "stored bytes", .method = ZIP_CM_STORE},
      {.name = "D.class", .data = big, .method = ZIP_CM_DEFLATE},
      {.name = "E.class", .data = "", .method = ZIP_CM_DEFLATE},
      {.name = "F.class", .data = "", .method = ZIP_CM_STORE},
  });
  // Guards that each row tests the method it names.
  ASSERT_EQ(test::EntryField(bytes, "S.class", test::kMethod), ZIP_CM_STORE);
  ASSERT_EQ(test::EntryField(bytes, "D.class", test::kMethod), ZIP_CM_DEFLATE);
  const struct {
    const char* name;
    std::string expected;
  } rows[] = {{"S.class", "stored bytes"}, {"D.class", big}, {"E.class", ""}, {"F.class", ""}};
  for (const auto& [name, expected] : rows) {
    SCOPED_TRACE(name);
    UnzipResult result;
    Unzip(bytes, name, result);
    EXPECT_FALSE(result.kind.has_value()) << *result.kind << ": " << Utf8(result.message);
    EXPECT_EQ(StreamText(result.stream), expected);
    // After extraction the stream stands at its end, at the entry's size.
    EXPECT_EQ(result.stream.Position(), static_cast<std::int64_t>(expected.size()));
    // Reserved once to the declared size: the block never moved or grew.
    EXPECT_EQ(result.stream.Bytes().capacity(), expected.size());
  }
}

// One damaged, unsupported or hostile entry per row.
struct BadEntryCase {
  const char* what;
  std::function<std::string()> make;  // archive bytes holding "X.class"
  const char* kind;
  std::u16string message;             // empty: not compared
};

std::string FlipStoredByte() {
  std::string bytes = test::ZipBytes({{.name = "X.class", .data = "0123456789", .method = ZIP_CM_STORE}});
  // One bit of stored data changes and the length stays the same, so only the CRC check can
  // notice.
  bytes[test::DataOffset(bytes, "X.class") + 3] ^= 0x20;
  return bytes;
}

std::string WrongCrc() {
  std::string bytes = test::ZipBytes({{.name = "X.class", .data = Repeated(5000)}});
  // The recorded CRC no longer matches the intact data.
  test::PatchEntry(bytes, "X.class", test::kCrc, test::EntryField(bytes, "X.class", test::kCrc) ^ 1);
  return bytes;
}

std::string GarbageDeflate() {
  std::string bytes = test::ZipBytes({{.name = "X.class", .data = Repeated(5000)}});
  const std::size_t at = test::DataOffset(bytes, "X.class");
  // 0xFF opens a block of the reserved type 3, which no inflater accepts.
  for (std::size_t i = 0; i < 8; ++i) bytes[at + i] = '\xFF';
  return bytes;
}

std::string DeclaredLongerThanData() {
  std::string bytes = test::ZipBytes({{.name = "X.class", .data = Repeated(5000)}});
  // Data inflates to 5000 bytes against a declared 6000, so the stream ends early; 6000 is also
  // the capacity bound checked below.
  test::PatchEntry(bytes, "X.class", test::kUncompressedSize, 6000);
  return bytes;
}

std::string CompressedCutShort() {
  std::string bytes = test::ZipBytes({{.name = "X.class", .data = Repeated(5000) + "tail that is not repeated"}});
  // Halving the compressed size starves the inflater before the deflate stream ends.
  test::PatchEntry(bytes, "X.class", test::kCompressedSize, test::EntryField(bytes, "X.class", test::kCompressedSize) / 2);
  return bytes;
}

// A small entry that inflates to far more than it declares.
std::string Bomb(std::uint32_t declared) {
  // 16 MiB of zeros deflate to little and inflate far past declared. A declared 0 is also refused
  // as too long, not read as empty.
  std::string bytes = test::ZipBytes({{.name = "X.class", .data = std::string(16 * 1024 * 1024, '\0')}});
  test::PatchEntry(bytes, "X.class", test::kUncompressedSize, declared);
  return bytes;
}

std::string DeclaredHuge(std::uint32_t declared) {
  std::string bytes = test::ZipBytes({{.name = "X.class", .data = Repeated(100)}});
  // Tiny data under a huge declared size must be refused before its declared size is reserved, as
  // the capacity check below requires.
  test::PatchEntry(bytes, "X.class", test::kUncompressedSize, declared);
  return bytes;
}

std::string MethodPatchedTo(std::uint32_t method) {
  std::string bytes = test::ZipBytes({{.name = "X.class", .data = Repeated(100)}});
  // Only the method field changes; the data stays deflated.
  test::PatchEntry(bytes, "X.class", test::kMethod, method);
  return bytes;
}

std::string Encrypted(std::uint16_t method) {
  return test::ZipBytes({{.name = "X.class", .data = Repeated(100), .encryption = method}});
}

std::string Compressed(std::int32_t method) { return test::ZipBytes({{.name = "X.class", .data = Repeated(100), .method = method}}); }

std::vector<BadEntryCase> BadEntryCases() {
  std::vector<BadEntryCase> cases = {
      {"stored byte flipped", FlipStoredByte, "EAbZipBadCRC", kMsgBadCrc},
      {"central CRC wrong", WrongCrc, "EAbZipBadCRC", kMsgBadCrc},
      {"deflate data garbage", GarbageDeflate, "EAbInflateError", kMsgInflateFailed},
      {"declared size beyond the data", DeclaredLongerThanData, "EAbInflateError", kMsgEntryTruncated},
      {"compressed data cut short", CompressedCutShort, "EAbInflateError", kMsgEntryTruncated},
      {"bomb declaring 1000 bytes", [] { return Bomb(1000); }, "EAbInflateError", kMsgEntryTooLong},
      {"bomb declaring 0 bytes", [] { return Bomb(0); }, "EAbInflateError", kMsgEntryTooLong},
      {"declares one byte over the cap", [] { return DeclaredHuge(static_cast<std::uint32_t>(kMaxEntrySize + 1)); },
       "EAbInflateError", kMsgEntryTooLarge},
      {"declares 1 GiB + 1", [] { return DeclaredHuge((1u << 30) + 1); }, "EAbInflateError", kMsgEntryTooLarge},
      {"declares 4 GiB - 1", [] { return DeclaredHuge(0xFFFFFFFEu); }, "EAbInflateError", kMsgEntryTooLarge},
      {"method 6 (implode)", [] { return MethodPatchedTo(6); }, "EAbZipInvalidMethod",
       u"Unsupported compression method 6"},
      {"method 98 (PPMd)", [] { return MethodPatchedTo(98); }, "EAbZipInvalidMethod",
       u"Unsupported compression method 98"},
  };
  // The second argument 1 asks whether libzip can write the method, which the row needs to build
  // its archive; rows it cannot build are left out.
  if (zip_compression_method_supported(ZIP_CM_BZIP2, 1))
    cases.push_back({"bzip2, which libzip could read", [] { return Compressed(ZIP_CM_BZIP2); },
                     "EAbZipInvalidMethod", u"Unsupported compression method 12"});
  if (zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1))
    cases.push_back({"traditional PKWARE encryption", [] { return Encrypted(ZIP_EM_TRAD_PKWARE); },
                     "EAbZipEncrypted", kMsgEncrypted});
  if (zip_encryption_method_supported(ZIP_EM_AES_256, 1))
    cases.push_back({"AES-256 encryption", [] { return Encrypted(ZIP_EM_AES_256); }, "EAbZipEncrypted",
                     kMsgEncrypted});
  return cases;
}

TEST(ZipUnzip, DamagedUnsupportedAndHostileEntriesFailWithTheirKind) {
  for (const BadEntryCase& c : BadEntryCases()) {
    SCOPED_TRACE(c.what);
    UnzipResult result;
    Unzip(c.make(), "X.class", result);
    // ASSERT returns from the whole test, so a row that raises nothing stops the remaining rows.
    ASSERT_TRUE(result.kind.has_value()) << "no error";
    EXPECT_EQ(*result.kind, c.kind) << Utf8(result.message);
    if (!c.message.empty()) {
      EXPECT_EQ(Utf8(result.message), Utf8(c.message));
    }
    // Whatever the header claims, no more than the declared (and allowed)
    // size was ever held.
    EXPECT_LE(result.stream.Bytes().capacity(), 6000u);
  }
}

// ru_maxrss is the peak resident size, in KiB on Linux, so it only ever rises.
long PeakResidentKiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// 256u << 20 is 268435456 bytes of zeros, which must deflate under 2 MiB before the declared size
// is cut to 1000.
TEST(ZipUnzip, BombInflatingToHundredsOfMegabytesStaysSmall) {
  TempFolder tmp;
  // 256 MiB of zeros deflate to about a megabyte.
  test::MakeZip(tmp / "bomb.jar", {{.name = "X.class", .zeros = 256u << 20}});
  std::string bytes = test::ReadFile(tmp / "bomb.jar");
  ASSERT_LT(bytes.size(), 2u << 20);
  test::PatchEntry(bytes, "X.class", test::kUncompressedSize, 1000);
  const long before = PeakResidentKiB();
  UnzipResult result;
  Unzip(bytes, "X.class", result);
  EXPECT_EQ(result.kind, "EAbInflateError");
  EXPECT_EQ(Utf8(result.message), Utf8(kMsgEntryTooLong));
  EXPECT_LE(result.stream.Bytes().capacity(), 1000u);
  // 32 * 1024 KiB is 32 MiB, far below the 256 MiB a full inflate would hold.
  EXPECT_LT(PeakResidentKiB() - before, 32 * 1024) << "peak memory grew while reading the entry";
}

// Makes sure the bad-entry table has at least one encrypted row.
TEST(ZipUnzip, EncryptionIsCoveredOnThisLibzip) {
  // The table above only has encrypted rows when libzip can make them.
  EXPECT_TRUE(zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1) ||
              zip_encryption_method_supported(ZIP_EM_AES_256, 1));
}

}  // namespace
}  // namespace quillon
