/*
 * Text helpers over UTF-16 code units: case-insensitive matching through FoldCase, ordinal
 * comparison, replacement and prefix and suffix tests.
 */
#include "support/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quillon {

std::u16string Ascii(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

std::u16string FoldedText(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded) c = FoldCase(c);
  return folded;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  // Most texts compared are the same in the same case.
  if (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0) return true;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

int CompareText(std::u16string_view a, std::u16string_view b) {
  const size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  // Four characters at a time up to the block that differs.
  for (; i + 4 <= common; i += 4) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    // On a mismatch i stays at the block's start, so the unit loop finds the differing unit; word
    // order depends on byte order and cannot decide.
    if (x != y) break;
  }
  for (; i < common; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  // With an equal common part the shorter text sorts first: "ab" before "abc".
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

void ReplaceAll(std::u16string& text, char16_t from, char16_t to) {
  for (char16_t& c : text)
    if (c == from) c = to;
}

void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  // An empty pattern would match at every position without advancing.
  if (from.empty()) return;
  std::u16string out;
  size_t start = 0;
  for (size_t pos; (pos = text.find(from, start)) != std::u16string::npos; start = pos + from.size()) {
    out.append(text, start, pos - start);
    out.append(to);
  }
  // No match leaves the text untouched, without a copy.
  if (start == 0) return;
  out.append(text, start);
  text = std::move(out);
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  // substr clamps, so a text shorter than the prefix compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace quillon
