#pragma once
// What tests of every layer need: a temporary folder that goes away with the
// test, whole files read and written, little-endian fields. A file that cannot
// be written or read throws, so the test fails where the fixture broke and not
// later, on a listing that merely looks wrong.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillon::test {

// A fresh, empty folder under the system's temporary folder, removed with all
// it holds when the scope ends, also when the test fails or throws.
class TempFolder {
 public:
  explicit TempFolder(std::string_view tag = "test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("quillon-" + std::string(tag) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a folder " + pattern + ": " + std::strerror(errno));
    path_ = pattern;
  }
  ~TempFolder() {
    // Tests take permissions away from what they made; give them back so
    // that everything can go.
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, ignored); !ignored && it != fs::end(it);
         it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string string() const { return path_.string(); }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }
  // Names of what the folder (or a folder below it) holds, sorted.
  std::vector<std::string> Entries(const std::filesystem::path& folder = {}) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? path_ : folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

#ifdef QUILLON_SOURCE_DIR
// The committed javac-made class files, in path order.
inline std::filesystem::path FixtureClassesFolder() {
  return std::filesystem::path(QUILLON_SOURCE_DIR) / "tests/fixtures/classes";
}
inline std::vector<std::filesystem::path> FixtureClassFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(FixtureClassesFolder()))
    if (entry.path().extension() == ".class") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}
#endif

// Little-endian fields, as zip records hold them.
inline std::uint32_t GetLE(const std::string& bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
  return value;
}

inline void PutLE(std::string& bytes, std::size_t at, std::size_t width, std::uint32_t value) {
  for (std::size_t i = 0; i < width; ++i) bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void AppendLE(std::string& bytes, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace quillon::test
