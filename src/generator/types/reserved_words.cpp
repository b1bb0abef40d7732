#include "generator/types/reserved_words.h"

#include <algorithm>
#include <cstdint>

#include "support/text.h"

namespace quillon {

namespace {

constexpr std::size_t LongestReservedWord() {
  std::size_t longest = 0;
  for (std::u16string_view word : ReservedWords) longest = word.size() > longest ? word.size() : longest;
  return longest;
}

// How many of ReservedWords are keywords proper.
constexpr std::size_t kKeywords = [] {
  std::size_t i = 0;
  while (ReservedWords[i] != u"absolute") ++i;
  return i;
}();

// The first N of ReservedWords, sorted, with where the words of each first
// letter lie and which lengths they have.
template <std::size_t N>
struct TWordSet {
  std::array<std::u16string_view, N> Words{};
  std::array<std::uint8_t, 27> LetterStart{};   // 'a'..'z', then the end
  std::array<std::uint32_t, 26> LetterLengths{};  // bit L: a word of length L
};

template <std::size_t N>
constexpr TWordSet<N> MakeWordSet() {
  TWordSet<N> set;
  std::copy_n(ReservedWords.begin(), N, set.Words.begin());
  std::sort(set.Words.begin(), set.Words.end());
  std::size_t at = 0;
  for (std::size_t letter = 0; letter < 26; ++letter) {
    set.LetterStart[letter] = static_cast<std::uint8_t>(at);
    for (; at < N && set.Words[at][0] == u'a' + letter; ++at)
      set.LetterLengths[letter] |= std::uint32_t{1} << set.Words[at].size();
  }
  set.LetterStart[26] = static_cast<std::uint8_t>(at);
  return set;
}

// Every member, parameter and unit-name segment is asked about: most are
// told apart by their first letter and length alone, the rest compared with
// the few words of that letter, in any letter case.
template <std::size_t N>
bool IsOneOf(const TWordSet<N>& set, std::u16string_view name) {
  if (name.empty() || name.size() > LongestReservedWord()) return false;
  const char16_t first = FoldCase(name[0]);
  // The words are lower case ASCII letters: nothing else folds to them.
  if (first < u'a' || first > u'z') return false;
  const std::size_t letter = first - u'a';
  if ((set.LetterLengths[letter] >> name.size() & 1) == 0) return false;
  for (std::size_t i = set.LetterStart[letter]; i < set.LetterStart[letter + 1]; ++i)
    if (set.Words[i].size() == name.size() && SameText(set.Words[i], name)) return true;
  return false;
}

}  // namespace

bool IsReservedWord(std::u16string_view name) {
  static constexpr auto kWords = MakeWordSet<ReservedWords.size()>();
  return IsOneOf(kWords, name);
}

bool IsReservedKeyword(std::u16string_view name) {
  static constexpr auto kWords = MakeWordSet<kKeywords>();
  return IsOneOf(kWords, name);
}

}  // namespace quillon
