#pragma once
// UTF-16 text helpers. All program text is UTF-16; lengths and columns count
// UTF-16 code units.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/utf8.h"

namespace quillon {

using platform::AppendUtf8;
using platform::FromUtf8;
using platform::ToNativeBytes;
using platform::ToUtf8;

// Text of a plain ASCII string (literals, numbers).
std::u16string Ascii(std::string_view ascii);

// Case-insensitive comparison of unit, parameter and directive names, which
// Object Pascal compares without regard to case: ASCII and Latin-1 letters
// fold, everything else compares as it is.
constexpr char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}
bool SameText(std::u16string_view a, std::u16string_view b);
// Ordinal order of texts, as std::u16string_view::compare gives it (negative,
// zero, positive), found several characters at a time: the standard one
// compares UTF-16 texts character by character.
int CompareText(std::u16string_view a, std::u16string_view b);
// The text in the one letter case SameText compares by: a key for sets and
// maps of names that ignore case.
std::u16string FoldedText(std::u16string_view text);

// Hash and equality of texts as SameText compares them: the keys of sets and
// maps of names that ignore case, looked up by a view without a folded copy.
// Neither hash is declared noexcept, so that the standard tables keep each
// key's hash beside it: without it they hash the keys of a bucket again to
// find where the bucket ends, on every lookup.
struct TFoldedHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view text) const {
    std::size_t hash = 14695981039346656037ull;
    for (char16_t c : text) hash = (hash ^ FoldCase(c)) * 1099511628211ull;
    return hash;
  }
};
struct TFoldedEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const noexcept { return SameText(a, b); }
};
// Hash and equality of texts compared as they are, for maps of strings
// looked up by a view.
struct TTextHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view text) const { return HashText(text); }
  // Four characters a step, one multiplication each: the standard hash takes
  // twice as long on the class names these maps are asked about.
  static std::size_t HashText(std::u16string_view text) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    const char* bytes = reinterpret_cast<const char*>(text.data());
    std::size_t left = text.size() * sizeof(char16_t);
    std::uint64_t hash = left * kMultiplier;
    const auto mix = [&hash](std::uint64_t word) {
      hash = (hash ^ word) * kMultiplier;
      hash ^= hash >> 32;
    };
    for (; left >= 8; bytes += 8, left -= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes, 8);
      mix(word);
    }
    if (left > 0) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes, left);
      mix(word);
    }
    return static_cast<std::size_t>(hash);
  }
};
struct TTextEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const noexcept {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
  }
};

// Names that ignore case, looked up by a view, each key's hash kept.
using TFoldedSet = std::unordered_set<std::u16string, TFoldedHash, TFoldedEqual>;

void ReplaceAll(std::u16string& text, char16_t from, char16_t to);
void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to);
bool StartsWith(std::u16string_view text, std::u16string_view prefix);
bool EndsWith(std::u16string_view text, std::u16string_view suffix);

}  // namespace quillon
