#pragma once
// What both fuzz harnesses share: a scratch folder of their own per process,
// a quiet console, global state put back before every input, and the check
// that an input left exactly the files it should have and nothing else.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/console.h"
#include "support/format.h"
#include "support/text.h"
#include "generator/unit_writer.h"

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
    Console().Discard(true);
    InitVersionText();
    InitDecimalSeparatorFromEnvironment();
    initial_separator_ = DecimalSeparator();
    std::atexit([] { Instance().RemoveAll(); });
  }

  static Scratch& Instance() {
    static Scratch scratch;
    return scratch;
  }

  const std::string& Root() const { return root_; }
  std::u16string OutputFolder() const { return FromUtf8(out_); }

  // The generator switches the decimal separator for the rest of the run;
  // each input starts from the state a fresh process has.
  void ResetGlobals() const { SetDecimalSeparator(initial_separator_); }

  // The output folder must hold only finished units ("*.pas", plain files):
  // a sub-folder means a name escaped into a path, a left temporary file
  // means a failed write was not cleaned up. At most `max_units` units.
  // Removes them so the disk never fills.
  void CheckAndClearOutput(std::size_t max_units, std::size_t min_units = 0) const {
    DIR* dir = ::opendir(out_.c_str());
    if (dir == nullptr) Fail("the output folder vanished", out_);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
      const std::string path = out_ + "/" + name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) Fail("cannot stat an output entry", path);
      if (!S_ISREG(st.st_mode)) Fail("something other than a file was written", path);
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".pas") != 0)
        Fail("a file other than a unit was left behind", path);
      ::unlink(path.c_str());
    }
    if (names.size() > max_units || names.size() < min_units)
      Fail("unexpected number of units: " + std::to_string(names.size()), out_);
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
  char16_t initial_separator_ = u'.';
};

}  // namespace quillon::fuzz
