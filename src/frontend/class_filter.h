#pragma once
// Which classes of an archive a run converts: `--include GLOB`,
// `--exclude GLOB` and `--public-only`. A class that is not chosen is
// neither listed nor converted; a library unit that refers to it declares it
// as a class from outside.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/name_glob.h"

namespace quillon {

class TClassFilter {
 public:
  TClassFilter() = default;
  // The globs are compiled here, once for all the entries of a run.
  TClassFilter(const std::vector<std::u16string>& includes, const std::vector<std::u16string>& excludes,
               bool public_only);

  // The dotted name a class entry is chosen by: the entry's path below the
  // archive's class root (a nested jar's entries after "!/", a module's after
  // "classes/"), without ".class", "/" as "." and "$" kept (Outer$Inner).
  static std::u16string DottedEntryName(std::u16string_view entry_name);

  // Decided on the entry's name, before it is read. Called on one thread.
  bool ChoosesName(std::u16string_view entry_name) const;
  // The globs that have matched no entry's name so far, as the options gave
  // them ("--include", "p/*"): most likely a mistake the user wants to hear of.
  std::vector<std::pair<std::u16string, std::u16string>> Unmatched() const;
  // Whether the class's own flags must be read too (`--public-only`).
  bool NeedsFlags() const { return public_only_; }
  // Decided on the class bytes (its flags) once the name is chosen: public,
  // and not anonymous or local (a part after "$" that starts with a digit).
  bool ChoosesClass(std::u16string_view entry_name, std::span<const std::uint8_t> bytes) const;

 private:
  std::vector<TNameGlob> includes_;
  std::vector<TNameGlob> excludes_;
  std::vector<std::u16string> include_texts_;
  std::vector<std::u16string> exclude_texts_;
  // Which globs matched a name (0 or 1 each).
  mutable std::vector<char> include_hits_;
  mutable std::vector<char> exclude_hits_;
  bool public_only_ = false;
};

}  // namespace quillon
