// Smoke test of the cross-built Windows libraries (scripts/build-windows.sh
// builds it and runs it under Wine):
//   windows-smoke.exe ARCHIVE
// lists ARCHIVE with libzip, inflates the largest deflated entry's raw data
// with libdeflate and checks it against libzip's own inflation (zlib) and the
// stored CRC-32, and hashes known strings with libmd's SHA-1 on a std::thread.
// Exit status 0 when every check holds.
#include <libdeflate.h>
#include <sha1.h>
#include <windows.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts the checks that failed; wmain turns any nonzero count into exit status 1.
int failures = 0;

// Prints one "ok" or "FAILED" line per check and carries on, so one run reports every check
// instead of stopping at the first.
void Check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++failures;
}

// libzip takes file names in UTF-8 and opens them with the wide API.
std::string Utf8(const wchar_t* text) {
  // The first call passes no buffer and only asks for the size in bytes, which includes the
  // terminating zero because length -1 marks the input as zero-terminated: L"a.jar" gives 6, so
  // the string holds 5 bytes. A failed call gives 0 and an empty string.
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string result(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
  return result;
}

// Two lowercase hex digits per byte; pair has room for them and for snprintf's terminating zero.
std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  std::string text;
  char pair[3];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

// Hashes the whole text in one update and returns the digest as two hex digits per byte.
std::string Sha1(const std::string& text) {
  SHA1_CTX context;
  SHA1Init(&context);
  SHA1Update(&context, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  std::uint8_t digest[SHA1_DIGEST_LENGTH];
  SHA1Final(digest, &context);
  return Hex(digest, sizeof digest);
}

// Reads exactly data.size() bytes in one zip_fread, and a short read counts as failure. The caller
// must size data to match flags: the compressed size with ZIP_FL_COMPRESSED, the uncompressed size
// without it.
bool ReadEntry(zip_t* archive, zip_uint64_t index, zip_flags_t flags, std::vector<std::uint8_t>& data) {
  zip_file_t* file = zip_fopen_index(archive, index, flags);
  if (file == nullptr) return false;
  zip_int64_t got = zip_fread(file, data.data(), data.size());
  zip_fclose(file);
  return got == static_cast<zip_int64_t>(data.size());
}

void CheckArchive(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) {
    zip_error_t detail;
    zip_error_init_with_code(&detail, error);
    std::printf("cannot open %s: %s\n", path.c_str(), zip_error_strerror(&detail));
    zip_error_fini(&detail);
    Check(false, "zip_open");
    return;
  }
  zip_int64_t count = zip_get_num_entries(archive, 0);
  std::printf("%lld entries\n", static_cast<long long>(count));
  zip_int64_t chosen = -1;
  zip_stat_t chosen_stat;
  zip_stat_init(&chosen_stat);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, i, 0, &st) != 0) {
      Check(false, "zip_stat_index");
      continue;
    }
    std::printf("entry %s %llu -> %llu method %d\n", st.name, static_cast<unsigned long long>(st.comp_size),
                static_cast<unsigned long long>(st.size), st.comp_method);
    // Keeps the deflated entry with the largest uncompressed size; because the comparison is
    // strict, a tie keeps the earlier entry.
    if (st.comp_method == ZIP_CM_DEFLATE && (chosen < 0 || st.size > chosen_stat.size)) {
      chosen = i;
      chosen_stat = st;
    }
  }
  if (chosen < 0) {
    Check(false, "a deflated entry");
  } else {
    // Sizes come from the entry's stat. raw gets the compressed size, and both inflation targets
    // get the uncompressed size, so libdeflate's actual count must equal it.
    std::vector<std::uint8_t> raw(chosen_stat.comp_size);
    std::vector<std::uint8_t> by_libzip(chosen_stat.size);
    std::vector<std::uint8_t> by_libdeflate(chosen_stat.size);
    Check(ReadEntry(archive, chosen, ZIP_FL_COMPRESSED, raw), "raw deflate data read with libzip");
    Check(ReadEntry(archive, chosen, 0, by_libzip), "entry inflated by libzip");
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    std::size_t actual = 0;
    // libdeflate_deflate_decompress takes bare deflate data with no zlib wrapper, which is what
    // the ZIP_FL_COMPRESSED read returns.
    libdeflate_result result = libdeflate_deflate_decompress(decompressor, raw.data(), raw.size(),
                                                             by_libdeflate.data(), by_libdeflate.size(), &actual);
    libdeflate_free_decompressor(decompressor);
    std::printf("inflated %s: %zu bytes\n", chosen_stat.name, actual);
    Check(result == LIBDEFLATE_SUCCESS && actual == chosen_stat.size, "entry inflated by libdeflate");
    Check(by_libdeflate == by_libzip, "libdeflate and libzip agree");
    // crc32(0, Z_NULL, 0) yields zlib's starting value; libdeflate_crc32 below starts from 0. Both
    // must match the CRC stored in the archive.
    uLong zlib_crc = crc32(crc32(0, Z_NULL, 0), by_libdeflate.data(), static_cast<uInt>(by_libdeflate.size()));
    Check(zlib_crc == chosen_stat.crc, "zlib CRC-32 matches the stored one");
    Check(libdeflate_crc32(0, by_libdeflate.data(), by_libdeflate.size()) == chosen_stat.crc,
          "libdeflate CRC-32 matches the stored one");
  }
  zip_discard(archive);

  // Opening a name that does not exist must fail and set error, which is then printed as text the
  // same way as a failed open above.
  zip_t* missing = zip_open((path + ".missing").c_str(), ZIP_RDONLY, &error);
  Check(missing == nullptr, "a missing archive is refused");
  if (missing == nullptr) {
    zip_error_t detail;
    zip_error_init_with_code(&detail, error);
    std::printf("missing archive: %s\n", zip_error_strerror(&detail));
    zip_error_fini(&detail);
  } else {
    zip_discard(missing);
  }
}

}  // namespace

// wmain gets its arguments in UTF-16, and Utf8 converts them for libzip, so a path outside the
// ANSI code page still reaches it.
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: windows-smoke ARCHIVE\n");
    return 2;
  }
  std::printf("libzip %s, libdeflate %s, zlib %s\n", zip_libzip_version(), LIBDEFLATE_VERSION_STRING, zlibVersion());
  CheckArchive(Utf8(argv[1]));

  std::string abc, two_blocks;
  // Hashing on a std::thread also exercises the cross-built thread support. The join must come
  // before abc and two_blocks are read, since the thread writes them by reference.
  std::thread hasher([&] {
    abc = Sha1("abc");
    // The string is 56 bytes. With the padding byte and the 8-byte length that makes 65, past one
    // 64-byte block, so the hash spans two blocks.
    two_blocks = Sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
  });
  hasher.join();
  std::printf("sha1(\"abc\") = %s\n", abc.c_str());
  Check(abc == "a9993e364706816aba3e25717850c26c9cd0d89d", "SHA-1 of \"abc\"");
  Check(two_blocks == "84983e441c3bd26ebaae4aa1f95129e5e54670f1", "SHA-1 across two blocks");
  std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks FAILED");
  return failures == 0 ? 0 : 1;
}
