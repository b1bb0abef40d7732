#pragma once
// Helpers shared by the generator tests: parsing built class bytes, scratch
// folders, reading back what was written.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "class_builder.h"
#include "classfile/class_file.h"
#include "support/console.h"
#include "support/streams.h"
#include "support/text.h"

namespace quillon::test {

// Parses the bytes as the archive handler does; the listing is not wanted.
inline std::unique_ptr<TJavaFileClass> ParseClassBytes(std::vector<std::uint8_t> bytes,
                                                      const char* name = "Test.class") {
  TMemoryStream stream(std::move(bytes));
  ScopedConsoleCapture listing;
  return std::make_unique<TJavaFileClass>(stream, Ascii(name));
}

inline std::unique_ptr<TJavaFileClass> ParseClass(const ClassBuilder& builder) {
  return ParseClassBytes(builder.Bytes());
}

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the scope.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillon-gen-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::u16string Text() const { return FromUtf8(path_.string()); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Names of the entries of the folder (or of a subfolder), sorted.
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

// Runs the scope in another working folder.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The lines of a text whose every line ends with CR LF; the text after the
// last CR LF (empty for a well-formed file) is returned in `rest`.
inline std::vector<std::string> SplitCrLf(const std::string& text, std::string* rest = nullptr) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (rest) *rest = text.substr(start);
  return lines;
}

// The members of com/example/Widget, the class of the complete example unit.
inline void AddWidgetMembers(ClassBuilder& b) {
  b.Field(0x0001, "count", "I");
  b.Field(0x0019, "MAX", "I").ConstantValue(b.Integer(10));
  b.Method(0x0001, "<init>", "(Landroid/content/Context;)V")
      .Code({{"this", "Lcom/example/Widget;"}, {"ctx", "Landroid/content/Context;"}});
  b.Method(0x0001, "getLabel", "(I)Ljava/lang/String;").Code();
  b.Method(0x0009, "create", "()Lcom/example/Widget;").Code();
  b.Method(0x0001, "show", "(I)V").Code();
  b.Method(0x0001, "show", "(Ljava/lang/String;)V").Code();
}

}  // namespace quillon::test
