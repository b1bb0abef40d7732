#pragma once
// What both fuzz harnesses share: a scratch folder of their own per process,
// a quiet console, global state put back before every input, and the check
// that an input left exactly the files it should have and nothing else.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generator/members/unit_budget.h"
#include "generator/unit/unit_writer.h"
#include "support/console.h"
#include "support/format.h"
#include "support/text.h"

namespace quillon::fuzz {

class Scratch {
 public:
  // Makes <QUILLON_FUZZ_SCRATCH or /tmp>/quillon-<tag>-XXXXXX with an empty
  // output folder "out" inside. Everything an input writes lands there.
  void Init(const char* tag) {
    // libFuzzer may close standard error (-close_fd_mask=2) to silence the
    // per-entry lines of archive mode; harness findings still need a way out.
    report_fd_ = ::dup(2);
    const char* base = std::getenv("QUILLON_FUZZ_SCRATCH");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/quillon-" + tag + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot create the scratch folder", pattern);
    root_ = pattern;
    out_ = root_ + "/out";
    if (::mkdir(out_.c_str(), 0700) != 0) Fail("cannot create the output folder", out_);
    InitVersionText();
    std::atexit([] { Instance().RemoveAll(); });
  }

  static Scratch& Instance() {
    static Scratch scratch;
    return scratch;
  }

  const std::string& Root() const { return root_; }
  std::u16string OutputFolder() const { return FromUtf8(out_); }

  // The output folder must hold only finished units ("*.pas", plain files):
  // a sub-folder means a name escaped into a path, a left temporary file
  // means a failed write was not cleaned up. At most `max_units` units.
  // Removes them so the disk never fills.
  //
  // Units are bounded by the input: a unit of one class stays within a small
  // factor of the generator's cap on a class's text (kMaxUnitChars: names,
  // descriptors and parameters; padding and directives come on top), and an
  // archive holds at most one class entry per 76 bytes (its local header and
  // central record), so `input_size` bounds the units' total size.
  void CheckAndClearOutput(std::size_t max_units, std::size_t min_units = 0, std::size_t input_size = 0) const {
    DIR* dir = ::opendir(out_.c_str());
    if (dir == nullptr) Fail("the output folder vanished", out_);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      names.push_back(name);
    }
    ::closedir(dir);
    constexpr std::uint64_t kMaxUnitBytes = 3 * std::uint64_t{kMaxUnitChars} + (1 << 20);
    const std::uint64_t max_total = (std::uint64_t{input_size} / 76 + 1) * kMaxUnitBytes;
    std::uint64_t total = 0;
    for (const std::string& name : names) {
      const std::string path = out_ + "/" + name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) Fail("cannot stat an output entry", path);
      if (!S_ISREG(st.st_mode)) Fail("something other than a file was written", path);
      if (static_cast<std::uint64_t>(st.st_size) > kMaxUnitBytes) Fail("a unit past the bound of one class", path);
      total += static_cast<std::uint64_t>(st.st_size);
      if (total > max_total) Fail("units past the bound of the input's size", path);
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".pas") != 0)
        Fail("a file other than a unit was left behind", path);
      CheckUnitText(ReadFile(path), path);
      ::unlink(path.c_str());
    }
    if (names.size() > max_units || names.size() < min_units)
      Fail("unexpected number of units: " + std::to_string(names.size()), out_);
  }

  // A byte of an identifier in a unit's text (Windows-1252): an ASCII letter,
  // digit or "_", or one of the code page's letters beyond ASCII, which the
  // generator lets stand in identifiers: "aÊfinalization" is one word.
  static bool IsWordByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) return std::isalnum(byte) || byte == '_';
    switch (byte) {
      case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
      case 0xAA: case 0xB5: case 0xBA:
        return true;
      default:
        return byte >= 0xC0 && byte != 0xD7 && byte != 0xF7;
    }
  }

  // Nothing of the input became code: no control character but CR LF line
  // ends, every comment and string literal closed, and after the one
  // "implementation" nothing but "end.".
  void CheckUnitText(const std::string& text, const std::string& path) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      } else if (c < 32) {
        Fail("a control character in a unit at byte " + std::to_string(i), path);
      }
    }
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) Fail("a unit's last line is not ended", path);
    std::vector<std::string> tokens;  // the words and symbols outside comments and strings
    for (std::size_t i = 0; i < text.size();) {
      const char c = text[i];
      if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
        i = text.find('\n', i);
      } else if (c == '{') {
        i = text.find('}', i);
        if (i == std::string::npos) Fail("a { comment in a unit is not closed", path);
        ++i;
      } else if (c == '(' && i + 1 < text.size() && text[i + 1] == '*') {
        i = text.find("*)", i + 2);
        if (i == std::string::npos) Fail("a (* comment in a unit is not closed", path);
        i += 2;
      } else if (c == '\'') {
        const std::size_t close = text.find('\'', i + 1);
        if (close == std::string::npos || text.find('\n', i) < close)
          Fail("a string literal in a unit is not closed on its line", path);
        i = close + 1;
      } else if (c == '}' || (c == '*' && i + 1 < text.size() && text[i + 1] == ')')) {
        Fail("a comment closer outside a comment in a unit", path);
      } else if (IsWordByte(c) || c == '&') {
        std::size_t end = i + 1;
        while (end < text.size() && IsWordByte(text[end])) ++end;
        std::string word = text.substr(i, end - i);
        for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        tokens.push_back(std::move(word));
        i = end;
      } else {
        if (!std::isspace(static_cast<unsigned char>(c))) tokens.emplace_back(1, c);
        ++i;
      }
      if (i == std::string::npos) break;
    }
    std::size_t implementation = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const std::string& token = tokens[i];
      if (token == "initialization" || token == "finalization" || token == "begin")
        Fail("a unit holds code: " + token, path);
      if (token == "implementation") {
        if (implementation != 0) Fail("a unit has a second implementation", path);
        implementation = i;
      }
    }
    if (implementation == 0 || tokens.size() != implementation + 3 || tokens[implementation + 1] != "end" ||
        tokens[implementation + 2] != ".")
      Fail("a unit's implementation part is not empty", path);
  }

  static std::string ReadFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
  }

  [[noreturn]] void Fail(const std::string& what, const std::string& where) const {
    const std::string text = "quillon fuzz harness: " + what + ": " + where + "\n";
    const int fd = report_fd_ >= 0 ? report_fd_ : 2;
    if (::write(fd, text.data(), text.size()) < 0) {
    }
    std::abort();
  }

  // Removes the scratch folder with whatever is in it (one level of files
  // and the output folder's files).
  void RemoveAll() const {
    if (root_.empty()) return;
    for (const std::string& folder : {out_, root_}) {
      if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
          const std::string name = entry->d_name;
          if (name != "." && name != "..") ::unlink((folder + "/" + name).c_str());
        }
        ::closedir(dir);
      }
    }
    ::rmdir(out_.c_str());
    ::rmdir(root_.c_str());
  }

 private:
  std::string root_;
  std::string out_;
  int report_fd_ = -1;
};

}  // namespace quillon::fuzz
