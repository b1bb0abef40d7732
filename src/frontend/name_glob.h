#pragma once
// The globs of `--include` and `--exclude` on dotted class names.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

// A glob on dotted class names: "*" stands for any text within one part
// (no "."), "?" for one character of a part (not "."), "**" for any text
// across parts; a run of stars is read in pairs from the left ("***" is "**"
// then "*"). "**." (at the start, or wherever a "**" is followed by ".") also
// matches no part at all, so "**.internal.**" takes internal.Foo as well as
// a.internal.b.Foo. Every other character matches itself, case and all.
//
// Compiled once into a small automaton, one state per step of the glob (a
// character or a star); the set of live states, one bit each, is run over the
// name, so the time is O(length of name x length of glob) for any glob, a few
// word operations per character for a glob of up to 63 steps, and the memory
// of a match O(length of glob).
class TNameGlob {
 public:
  explicit TNameGlob(std::u16string_view glob);

  bool Matches(std::u16string_view name) const;

 private:
  // For the 64 states of one word of a set, which of them do what.
  struct TWordMasks {
    std::uint64_t Star = 0;      // "*" or "**": loop on any character but ".", and may be left without one
    std::uint64_t AnyText = 0;   // "**": loops on "." too
    std::uint64_t PartChar = 0;  // "?": on to the next state on any character but "."
    std::uint64_t Dot = 0;       // ".": on to the next state on "."
    std::uint64_t NoPart = 0;    // "**" followed by ".": both passed over at once, when entered
  };

  // Runs the moves that take no character within one word of a set, from the
  // states entered (`entered`, which it extends) and those kept (`live`);
  // returns the live states of the word. They only go forward, so the words are closed in
  // rising order, each passing on what leaves it (CarryOut).
  static std::uint64_t CloseWord(const TWordMasks& masks, std::uint64_t& entered, std::uint64_t live);
  static std::uint64_t CarryOut(const TWordMasks& masks, std::uint64_t entered, std::uint64_t live);
  // Matches with `words` words to a set (words_, or a constant 1).
  template <typename TWordCount>
  bool Run(std::u16string_view name, TWordCount words) const;

  std::size_t states_ = 1;  // the steps, and the accepting state after them
  std::size_t words_ = 1;
  std::vector<TWordMasks> masks_;
  // For each ASCII character, the states it moves on from as a literal: 128
  // sets of words_ words.
  std::vector<std::uint64_t> ascii_;
  // The other literal characters, with their states.
  std::vector<std::pair<char16_t, std::size_t>> other_;
};

// One glob against one name; a filter that tries many names keeps TNameGlob.
bool GlobMatches(std::u16string_view glob, std::u16string_view name);

}  // namespace quillon
