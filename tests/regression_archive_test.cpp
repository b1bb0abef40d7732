// Archives that once broke a robustness bar, found by fuzzing or named by
// the hardening work, kept as table rows. Each is run through the binary as
// a user runs it, with its peak memory measured.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/zip_archive.h"
#include "archive_fixtures.h"
#include "class_fixtures.h"
#include "process_runner.h"
#include "regression_support.h"
#include "support/text.h"
#include "test_support.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::AppendLE;

const std::string kBinary = QUILLON_BINARY;

// Raw deflate data that inflates to `mebibytes` MiB of zero bytes, a few KiB
// per GiB: one fully flushed block for 1 MiB, repeated (a full flush leaves
// nothing for the next block to refer back to), then an empty final block.
// `crc` receives the CRC-32 of the whole output.
std::string ZeroDeflate(std::uint64_t mebibytes, std::uint32_t& crc) {
  const std::vector<unsigned char> zeros(1 << 20, 0);
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::vector<unsigned char> buffer(64 * 1024);
  auto run = [&](int flush, unsigned char* in, std::size_t in_size) {
    std::string out;
    z.next_in = in;
    z.avail_in = static_cast<uInt>(in_size);
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
    return out;
  };
  const std::string block = run(Z_FULL_FLUSH, const_cast<unsigned char*>(zeros.data()), zeros.size());
  const std::string tail = run(Z_FINISH, nullptr, 0);
  deflateEnd(&z);

  std::string data;
  data.reserve(block.size() * mebibytes + tail.size());
  const uLong block_crc = crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
  uLong total_crc = crc32(0, nullptr, 0);
  for (std::uint64_t i = 0; i < mebibytes; ++i) {
    data += block;
    total_crc = crc32_combine(total_crc, block_crc, static_cast<z_off_t>(zeros.size()));
  }
  data += tail;
  crc = static_cast<std::uint32_t>(total_crc);
  return data;
}

// An archive whose single stored entry holds `data` (deflated, with CRC
// `crc`) and declares `declared` uncompressed bytes, with one central-directory
// record per name in `names`, all pointing at that entry's local header. Sizes
// go in zip64 fields, so any declaration can be written.
std::string SharedEntryZip64(const std::vector<std::string>& names, const std::string& data, std::uint32_t crc,
                             std::uint64_t declared) {
  std::string zip;
  auto sizes_extra = [&](std::string& out) {
    AppendLE(out, 0x0001, 2);  // zip64 extended information
    AppendLE(out, 16, 2);
    AppendLE(out, declared, 8);
    AppendLE(out, data.size(), 8);
  };
  const std::string& name = names.front();
  // Local header.
  AppendLE(zip, 0x04034b50, 4);
  AppendLE(zip, 45, 2);          // version needed: zip64
  AppendLE(zip, 0, 2);           // flags
  AppendLE(zip, 8, 2);           // deflate
  AppendLE(zip, 0, 2);           // time
  AppendLE(zip, 0x5821, 2);      // date 2024-01-01
  AppendLE(zip, crc, 4);
  AppendLE(zip, 0xFFFFFFFF, 4);  // sizes in the zip64 field
  AppendLE(zip, 0xFFFFFFFF, 4);
  AppendLE(zip, name.size(), 2);
  AppendLE(zip, 20, 2);
  zip += name;
  sizes_extra(zip);
  zip += data;
  // Central directory.
  const std::uint64_t directory_at = zip.size();
  for (const std::string& record_name : names) {
    AppendLE(zip, 0x02014b50, 4);
    AppendLE(zip, 45, 2);  // made by
    AppendLE(zip, 45, 2);  // needed
    AppendLE(zip, 0, 2);
    AppendLE(zip, 8, 2);
    AppendLE(zip, 0, 2);
    AppendLE(zip, 0x5821, 2);
    AppendLE(zip, crc, 4);
    AppendLE(zip, 0xFFFFFFFF, 4);
    AppendLE(zip, 0xFFFFFFFF, 4);
    AppendLE(zip, record_name.size(), 2);
    AppendLE(zip, 20, 2);  // extra
    AppendLE(zip, 0, 2);   // comment
    AppendLE(zip, 0, 2);   // disk
    AppendLE(zip, 0, 2);   // internal attributes
    AppendLE(zip, 0, 4);   // external attributes
    AppendLE(zip, 0, 4);   // local header at 0
    zip += record_name;
    sizes_extra(zip);
  }
  const std::uint64_t directory_size = zip.size() - directory_at;
  // End of central directory.
  AppendLE(zip, 0x06054b50, 4);
  AppendLE(zip, 0, 2);
  AppendLE(zip, 0, 2);
  AppendLE(zip, names.size(), 2);
  AppendLE(zip, names.size(), 2);
  AppendLE(zip, directory_size, 4);
  AppendLE(zip, directory_at, 4);
  AppendLE(zip, 0, 2);
  return zip;
}

std::string OneEntryZip64(const std::string& name, const std::string& data, std::uint32_t crc,
                          std::uint64_t declared) {
  return SharedEntryZip64({name}, data, crc, declared);
}

// A zip bomb: an archive of about 5 MiB whose single class entry inflates to
// 5 GiB of zeros. Whatever size the entry declares, the run must refuse it
// without holding more than a bounded amount of it. Before the entry-size
// cap came down from 1 GiB to 64 MiB, the last row read a whole GiB into
// memory (found by fuzz_archive as a 0.8 GB allocation from a tiny archive).
TEST(RegressionArchive, ZipBombStaysUnder256MiB) {
  constexpr std::uint64_t kMiB = 1 << 20;
  std::uint32_t crc = 0;
  const std::string data = ZeroDeflate(5 * 1024, crc);
  ASSERT_LT(data.size(), 8 * kMiB);
  struct Row {
    const char* what;
    std::uint64_t declared;
    std::u16string_view message;
  } rows[] = {
      {"declares its true size, 5 GiB", 5 * 1024 * kMiB, kMsgEntryTooLarge},
      {"declares 1000 bytes", 1000, kMsgEntryTooLong},
      {"declares exactly the 64 MiB cap", kMaxEntrySize, kMsgEntryTooLong},
      {"declares 1 GiB - 1, the cap before", (1024 * kMiB) - 1, kMsgEntryTooLarge},
  };
  const test::TempFolder tmp("zipbomb");
  const std::string dir = tmp.string();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string jar = dir + "/bomb.jar";
    const std::string zip = OneEntryZip64("p/Bomb.class", data, crc, row.declared);
    test::WriteFile(jar, zip);
    const auto r = test::RunMeasured(kBinary, {"bomb.jar", "out"}, dir);
    test::ExpectBounded(r);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quillon: skipped p/Bomb.class: EAbInflateError: " + ToUtf8(row.message) + "\n");
    EXPECT_FALSE(fs::exists(dir + "/out/p.Bomb.pas"));
  }
}

// An archive of about 80 KB whose 200 directory records all point at the same
// deflated 63 MiB entry once took two minutes, inflating it 200 times; the
// data of entries that do not overlap fits in the archive, so only the first
// record is read and the others are skipped as damaged.
TEST(RegressionArchive, RecordsSharingOneEntryAreReadOnce) {
  constexpr std::uint64_t kMiB = 1 << 20;
  std::uint32_t crc = 0;
  const std::string data = ZeroDeflate(63, crc);
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p/B%03d.class", i);
    names.push_back(name);
  }
  const std::string zip = SharedEntryZip64(names, data, crc, 63 * kMiB);
  ASSERT_LT(zip.size(), 100u * 1024);
  const test::TempFolder tmp("overlap");
  const std::string dir = tmp.string();
  test::WriteFile(dir + "/overlap.jar", zip);
  const auto r = test::RunMeasured(kBinary, {"overlap.jar", "out"}, dir);
  test::ExpectBounded(r);
  EXPECT_EQ(r.status, 2);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < r.err.size();) {
    const std::size_t end = r.err.find('\n', at);
    if (end == std::string::npos) break;
    lines.push_back(r.err.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), names.size());
  // The first is read whole (63 MiB of zeros are no class file).
  EXPECT_EQ(lines[0].rfind("quillon: skipped p/B000.class: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0].find("EAbInflateError"), std::string::npos) << lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], "quillon: skipped " + names[i] + ": EAbInflateError: " + ToUtf8(kMsgEntryOverlaps));
}

// An Android library of a few dozen KB whose classes.jar points thousands
// of directory records at one class once gave one conversion per record (the
// records' sizes together fit in the nested jar); the first record is
// converted and every other one is skipped.
TEST(RegressionArchive, NestedJarRecordsSharingOneClassConvertOnce) {
  const std::string klass = test::MinimalClass("p/Shared");
  test::RawZip jar;
  test::RawZip::Record shared = jar.Add("p/C00000.class", klass);
  constexpr int kRecords = 5000;
  for (int i = 1; i < kRecords; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p/C%05d.class", i);
    shared.name = name;
    jar.AddRecord(shared);
  }
  jar.Add("pad.bin", std::string(4 << 20, '\0'));
  const test::TempFolder tmp("nested-overlap");
  const std::string dir = tmp.string();
  test::MakeZip(dir + "/bomb.aar", {{.name = "classes.jar", .data = jar.Bytes()}});
  ASSERT_LT(fs::file_size(dir + "/bomb.aar"), 200u * 1024);
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    fs::remove_all(dir + "/out");
    const auto r = test::RunMeasured(kBinary, {"-q", "-j", jobs, "bomb.aar", "out"}, dir);
    test::ExpectBounded(r);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(tmp.Entries(tmp.path() / "out"), std::vector<std::string>{"p.Shared.pas"});
    std::string expected;
    for (int i = 1; i < kRecords; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "classes.jar!/p/C%05d.class", i);
      expected += "quillon: skipped " + std::string(name) + ": EAbInflateError: " + ToUtf8(kMsgEntryOverlaps) + "\n";
    }
    EXPECT_EQ(r.err, expected);
  }
}

// Under a file-size limit (ulimit -f) the program died of SIGXFSZ at the
// first unit beyond it, with no message and its temporary files left behind.
// A unit that cannot be written is now skipped and reported, as on a full
// disk, and the run goes on.
TEST(RegressionArchive, UnitsBeyondTheFileSizeLimitAreSkipped) {
  test::ClassBuilder big("p/Big");
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "method%03d", i);
    big.Method(0x0001, name, "(Ljava/lang/String;I)Ljava/lang/String;");
  }
  const test::TempFolder tmp("file-size");
  const std::string dir = tmp.string();
  test::MakeZip(dir + "/lib.jar", {
      test::ClassEntry(big),
      {.name = "p/Small.class", .data = test::MinimalClass("p/Small")},
  });
  // 16 blocks are 8 or 16 KiB, as the shell counts them: the small unit fits,
  // the big one (some 30 KB) does not.
  const std::vector<std::string> limited = {"/bin/sh", "-c", "ulimit -f 16 && exec \"$0\" \"$@\""};
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    fs::remove_all(dir + "/out");
    const test::ProcessResult r = test::RunProcess(kBinary, {"-q", "-j", jobs, "lib.jar", "out"}, dir, limited);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quillon: skipped p/Big.class: EFCreateError: Datei \"" + dir +
                         "/out/p.Big.pas\" kann nicht erstellt werden. File too large\n");
    EXPECT_EQ(tmp.Entries(tmp.path() / "out"), std::vector<std::string>{"p.Small.pas"});
  }
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// A class whose methods carry 65535 empty attributes each: a few MiB that
// list to ten times as much ("A: nn name_index", "text : X", "A: nn
// attr_length" per attribute).
std::string ClassOfEmptyAttributes(const std::string& name, int methods) {
  std::string c = "\xCA\xFE\xBA\xBE";
  const auto u2 = [&](unsigned v) { c.push_back(static_cast<char>(v >> 8)); c.push_back(static_cast<char>(v)); };
  const auto utf8 = [&](const std::string& text) { c.push_back(1); u2(static_cast<unsigned>(text.size())); c += text; };
  u2(0); u2(52); u2(6);
  utf8("X");
  c.push_back(7); u2(3);
  utf8(name);
  utf8("java/lang/Object");
  c.push_back(7); u2(4);
  u2(0x21); u2(2); u2(5); u2(0); u2(0);
  u2(static_cast<unsigned>(methods));
  std::string method;
  std::swap(c, method);
  u2(1); u2(1); u2(1); u2(65535);
  for (int i = 0; i < 65535; ++i) c.append("\x00\x01\x00\x00\x00\x00", 6);
  std::swap(c, method);
  for (int i = 0; i < methods; ++i) c += method;
  u2(0);
  return c;
}

// Workers once held each entry's whole listing until its turn: four such
// entries of a 30 KB jar took 195 MB at -j 2 (and more on more threads),
// where one thread needs a few. A worker now holds a few MiB of a listing;
// a longer one is listed again by the thread that writes it out.
TEST(RegressionArchive, ListingsHeldByWorkersAreBounded) {
  const test::TempFolder tmp("biglisting");
  std::vector<test::Entry> entries;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "p/Big" + std::to_string(i);
    entries.push_back({.name = name + ".class", .data = ClassOfEmptyAttributes(name, 12)});
  }
  test::MakeZip(tmp / "big.jar", entries);
  const auto listing = [&](const char* threads) {
    const auto r = test::RunMeasured("/bin/sh", {"-c", "exec \"$0\" -j " + std::string(threads) +
                                                     " big.jar out | md5sum", kBinary}, tmp.string());
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  };
  const test::MeasuredRun one = listing("1");
  const test::MeasuredRun two = listing("2");
  EXPECT_EQ(two.out, one.out);  // the same listing, by its checksum
  EXPECT_LT(two.peak_rss_kib, 128 * 1024);
}

}  // namespace
}  // namespace quillon
