#pragma once
// Which classes of an archive a run converts: `--include GLOB`,
// `--exclude GLOB` and `--public-only`. A class that is not chosen is
// neither listed nor converted; a library unit that refers to it declares it
// as a class from outside.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// A glob on dotted class names: "*" stands for any text within one part
// (no "."), "?" for one character of a part, "**" for any text across parts;
// "**." at the start or after a "." also matches no part at all, so
// "**.internal.**" takes internal.Foo as well as a.internal.b.Foo.
bool GlobMatches(std::u16string_view glob, std::u16string_view name);

class TClassFilter {
 public:
  TClassFilter() = default;
  TClassFilter(std::vector<std::u16string> includes, std::vector<std::u16string> excludes, bool public_only)
      : includes_(std::move(includes)), excludes_(std::move(excludes)), public_only_(public_only) {}

  // The dotted name a class entry is chosen by: the entry's path below the
  // archive's class root (a nested jar's entries after "!/", a module's after
  // "classes/"), without ".class", "/" as "." and "$" kept (Outer$Inner).
  static std::u16string DottedEntryName(std::u16string_view entry_name);

  // Decided on the entry's name, before it is read.
  bool ChoosesName(std::u16string_view entry_name) const;
  // Whether the class's own flags must be read too (`--public-only`).
  bool NeedsFlags() const { return public_only_; }
  // Decided on the class bytes (its flags) once the name is chosen: public,
  // and not anonymous or local (a part after "$" that starts with a digit).
  bool ChoosesClass(std::u16string_view entry_name, std::span<const std::uint8_t> bytes) const;

 private:
  std::vector<std::u16string> includes_;
  std::vector<std::u16string> excludes_;
  bool public_only_ = false;
};

}  // namespace quillon
