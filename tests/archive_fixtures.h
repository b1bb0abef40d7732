#pragma once
// Archives for the tests, made at run time with libzip: entries of given
// bytes, of built classes or of the committed fixture classes, written to a
// file (MakeZip) or kept in memory (ZipBytes, also for the jars nested in an
// Android library or behind a module file's header); byte patches that damage
// them in known ways, and RawZip for shapes libzip will not write.

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "class_builder.h"
#include "test_support.h"

namespace quillon::test {

struct Entry {
  std::string name{};
  std::string data{};
  std::int32_t method = ZIP_CM_DEFLATE;
  std::uint16_t encryption = ZIP_EM_NONE;
  bool directory = false;              // added as a directory entry (name ends in "/")
  bool dos_directory_bit = false;      // external attributes carry 0x10
  zip_flags_t name_encoding = ZIP_FL_ENC_GUESS;
  std::uint64_t zeros = 0;  // when not 0: the data is this many zero bytes, made as libzip reads them
};

// The entry of a built class, named after it as javac names its file.
inline Entry ClassEntry(const ClassBuilder& b) {
  const ClassBuilder::Bytes_t bytes = b.Bytes();
  return {.name = b.InternalName() + ".class", .data = std::string(bytes.begin(), bytes.end())};
}

#ifdef QUILLON_SOURCE_DIR
// Every committed javac-made class of tests/fixtures/classes, in path order,
// each named by its path there.
inline std::vector<Entry> FixtureEntries() {
  std::vector<Entry> entries;
  for (const std::filesystem::path& file : FixtureClassFiles())
    entries.push_back(
        {.name = std::filesystem::relative(file, FixtureClassesFolder()).string(), .data = ReadFile(file)});
  return entries;
}

// The given classes (internal names, "fixtures/nested/Outer") of the fixture
// folder `folder` ("classes", "cycle"), in this order.
inline std::vector<Entry> FixtureEntries(std::string_view folder, const std::vector<std::string>& internal_names) {
  const std::filesystem::path root = std::filesystem::path(QUILLON_SOURCE_DIR) / "tests/fixtures" / folder;
  std::vector<Entry> entries;
  for (const std::string& name : internal_names)
    entries.push_back({.name = name + ".class", .data = ReadFile(root / (name + ".class"))});
  return entries;
}
#endif

// A libzip source of `size` zero bytes that holds none of them in memory.
struct ZeroSourceState {
  std::uint64_t size;
  std::uint64_t position;
};

inline zip_int64_t ZeroSourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* zeros = static_cast<ZeroSourceState*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      zeros->position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::uint64_t n = std::min<std::uint64_t>(length, zeros->size - zeros->position);
      std::fill_n(static_cast<char*>(data), n, '\0');
      zeros->position += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = zeros->size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_FREE:
      delete zeros;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
      return -1;
  }
}

inline zip_source_t* ZeroSource(zip_t* archive, std::uint64_t size) {
  return zip_source_function(archive, ZeroSourceCallback, new ZeroSourceState{size, 0});
}

// Writes the entries, in this order, as a zip archive at `path`.
inline void MakeZip(const std::string& path, const std::vector<Entry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open failed");
  auto fail = [&](const std::string& what) {
    const std::string text = what + ": " + zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error(text);
  };
  for (const Entry& entry : entries) {
    zip_int64_t index;
    if (entry.directory) {
      index = zip_dir_add(archive, entry.name.c_str(), entry.name_encoding);
    } else {
      // The source copies nothing: the entry's data lives until zip_close.
      zip_source_t* source = entry.zeros != 0
                                 ? ZeroSource(archive, entry.zeros)
                                 : zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
      if (source == nullptr) fail("zip_source_buffer");
      index = zip_file_add(archive, entry.name.c_str(), source, entry.name_encoding);
      if (index < 0) {
        zip_source_free(source);
        fail("zip_file_add " + entry.name);
      }
      // Level 1 keeps large generated entries quick to make.
      const zip_uint32_t level = entry.zeros != 0 ? 1 : 0;
      if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.method, level) != 0)
        fail("zip_set_file_compression");
      if (entry.encryption != ZIP_EM_NONE &&
          zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), entry.encryption, "secret") != 0)
        fail("zip_file_set_encryption");
    }
    if (index < 0) fail("zip_dir_add " + entry.name);
    if (entry.dos_directory_bit &&
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_DOS, 0x10) != 0)
      fail("zip_file_set_external_attributes");
  }
  if (zip_close(archive) != 0) fail("zip_close");
}

// The bytes of a zip archive of these entries.
inline std::string ZipBytes(const std::vector<Entry>& entries) {
  TempFolder tmp("zip");
  MakeZip(tmp / "t.zip", entries);
  return ReadFile(tmp / "t.zip");
}

// Offsets inside the fixed part of a central-directory record and of a local
// file header.
struct Field {
  std::size_t central;
  std::size_t local;
  std::size_t width;
};
inline constexpr Field kFlags{8, 6, 2};
inline constexpr Field kMethod{10, 8, 2};
inline constexpr Field kCrc{16, 14, 4};
inline constexpr Field kCompressedSize{20, 18, 4};
inline constexpr Field kUncompressedSize{24, 22, 4};

// Start of the central-directory record (central = true) or local header of
// the entry named `name`.
inline std::size_t FindRecord(const std::string& bytes, std::string_view name, bool central) {
  const std::string signature = central ? std::string("PK\x01\x02", 4) : std::string("PK\x03\x04", 4);
  const std::size_t name_at = central ? 46 : 30;
  const std::size_t length_at = central ? 28 : 26;
  for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
    if (at + name_at > bytes.size()) break;
    if (GetLE(bytes, at + length_at, 2) == name.size() && bytes.compare(at + name_at, name.size(), name) == 0)
      return at;
  }
  throw std::runtime_error("no record for " + std::string(name));
}

// Sets a field of the named entry in both its central and its local record.
inline void PatchEntry(std::string& bytes, std::string_view name, Field field, std::uint32_t value) {
  PutLE(bytes, FindRecord(bytes, name, true) + field.central, field.width, value);
  PutLE(bytes, FindRecord(bytes, name, false) + field.local, field.width, value);
}

inline std::uint32_t EntryField(const std::string& bytes, std::string_view name, Field field) {
  return GetLE(bytes, FindRecord(bytes, name, true) + field.central, field.width);
}

// Offset of the named entry's stored (compressed) data.
inline std::size_t DataOffset(const std::string& bytes, std::string_view name) {
  const std::size_t local = FindRecord(bytes, name, false);
  return local + 30 + GetLE(bytes, local + 26, 2) + GetLE(bytes, local + 28, 2);
}

// Renames an entry in place; the new name must have the old one's length.
inline void RenameEntry(std::string& bytes, std::string_view from, std::string_view to) {
  if (from.size() != to.size()) throw std::runtime_error("rename needs equal lengths");
  const std::size_t central = FindRecord(bytes, from, true);
  const std::size_t local = FindRecord(bytes, from, false);
  bytes.replace(central + 46, to.size(), to);
  bytes.replace(local + 30, to.size(), to);
}

// Marks the named entry's name as UTF-8 (general purpose bit 11).
inline void FlagUtf8(std::string& bytes, std::string_view name) {
  PatchEntry(bytes, name, kFlags, EntryField(bytes, name, kFlags) | 0x0800);
}

// A zip archive without entries: only its end-of-central-directory record.
inline std::string EmptyZip() { return std::string("PK\x05\x06", 4) + std::string(18, '\0'); }

// A zip archive written by hand, for shapes that libzip will not write:
// records that point at data another record points at or into, names and
// comments that libzip would not store, local headers that disagree with the
// directory. Entries are stored; their data may be anything.
struct RawZip {
  struct Record {
    std::string name;
    std::uint64_t local = 0;  // offset of the local header
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::string comment{};
    bool zip64 = false;  // sizes and offset in a Zip64 field
    std::string extra{};  // extra fields of the directory record, after the Zip64 one
  };

  // Appends a local header and `data` (as stored), and a directory record
  // for them (flags in both; `local_name` in the local header when given).
  // Returns the record, which a test may change and add again.
  Record Add(std::string name, std::string_view data, std::uint16_t flags = 0,
             std::string_view local_name = {}) {
    Record r;
    r.name = std::move(name);
    r.local = body_.size();
    r.crc = Crc32(data);
    r.compressed = r.size = data.size();
    r.flags = flags;
    const std::string_view header_name = local_name.empty() ? std::string_view(r.name) : local_name;
    AppendLE(body_, 0x04034b50, 4);
    AppendLE(body_, 20, 2);
    AppendLE(body_, flags, 2);
    AppendLE(body_, 0, 2);       // stored
    AppendLE(body_, 0, 2);       // time
    AppendLE(body_, 0x5821, 2);  // date
    AppendLE(body_, r.crc, 4);
    AppendLE(body_, data.size(), 4);
    AppendLE(body_, data.size(), 4);
    AppendLE(body_, header_name.size(), 2);
    AppendLE(body_, 0, 2);
    body_ += header_name;
    body_ += data;
    records.push_back(r);
    return r;
  }
  // Bytes between entries (or data that only a record's offset reaches).
  void AddBytes(std::string_view bytes) { body_ += bytes; }
  void AddRecord(const Record& r) { records.push_back(r); }
  std::size_t Offset() const { return body_.size(); }

  // The archive: what was added, the central directory, the end record.
  std::string Bytes() const {
    std::string zip = body_;
    const std::uint64_t directory_at = zip.size();
    for (const Record& r : records) {
      std::string extra;
      if (r.zip64) {
        AppendLE(extra, 0x0001, 2);
        AppendLE(extra, 24, 2);
        AppendLE(extra, r.size, 8);
        AppendLE(extra, r.compressed, 8);
        AppendLE(extra, r.local, 8);
      }
      extra += r.extra;
      const std::uint64_t wide = 0xFFFFFFFF;
      AppendLE(zip, 0x02014b50, 4);
      AppendLE(zip, r.zip64 ? 45 : 20, 2);  // made by
      AppendLE(zip, r.zip64 ? 45 : 20, 2);  // needed
      AppendLE(zip, r.flags, 2);
      AppendLE(zip, r.method, 2);
      AppendLE(zip, 0, 2);
      AppendLE(zip, 0x5821, 2);
      AppendLE(zip, r.crc, 4);
      AppendLE(zip, r.zip64 ? wide : r.compressed, 4);
      AppendLE(zip, r.zip64 ? wide : r.size, 4);
      AppendLE(zip, r.name.size(), 2);
      AppendLE(zip, extra.size(), 2);
      AppendLE(zip, r.comment.size(), 2);
      AppendLE(zip, 0, 2);  // disk
      AppendLE(zip, 0, 2);  // internal attributes
      AppendLE(zip, 0, 4);  // external attributes
      AppendLE(zip, r.zip64 ? wide : r.local, 4);
      zip += r.name;
      zip += extra;
      zip += r.comment;
    }
    const std::uint64_t directory_size = zip.size() - directory_at;
    if (zip64_end) {
      const std::uint64_t record_at = zip.size();
      AppendLE(zip, 0x06064b50, 4);
      AppendLE(zip, 44, 8);  // size of the rest of the record
      AppendLE(zip, 45, 2);
      AppendLE(zip, 45, 2);
      AppendLE(zip, 0, 4);
      AppendLE(zip, 0, 4);
      AppendLE(zip, records.size(), 8);
      AppendLE(zip, records.size(), 8);
      AppendLE(zip, directory_size, 8);
      AppendLE(zip, directory_at, 8);
      AppendLE(zip, 0x07064b50, 4);  // locator
      AppendLE(zip, 0, 4);
      AppendLE(zip, record_at, 8);
      AppendLE(zip, 1, 4);
    }
    AppendLE(zip, 0x06054b50, 4);
    AppendLE(zip, 0, 2);
    AppendLE(zip, 0, 2);
    AppendLE(zip, zip64_end ? 0xFFFF : records.size(), 2);
    AppendLE(zip, zip64_end ? 0xFFFF : records.size(), 2);
    AppendLE(zip, zip64_end ? 0xFFFFFFFF : directory_size, 4);
    AppendLE(zip, zip64_end ? 0xFFFFFFFF : directory_at, 4);
    AppendLE(zip, 0, 2);
    return zip;
  }

  static std::uint32_t Crc32(std::string_view data) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : data) {
      crc ^= static_cast<std::uint8_t>(c);
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
  }

  std::vector<Record> records;  // the central directory, in this order
  bool zip64_end = false;       // the directory's place and size in Zip64 end records

 private:
  std::string body_;
};

}  // namespace quillon::test
