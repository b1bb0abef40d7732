#include "frontend/name_glob.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace quillon {

namespace {

constexpr std::size_t kBits = 64;

void SetBit(std::uint64_t* words, std::size_t state) { words[state / kBits] |= std::uint64_t{1} << (state % kBits); }

}  // namespace

TNameGlob::TNameGlob(std::u16string_view glob) {
  struct TStep {
    bool AnyText;  // "**"; otherwise Char is the character, "*" or "?"
    bool NoPart;
    char16_t Char;
  };
  std::vector<TStep> steps;
  for (std::size_t at = 0; at < glob.size();) {
    if (glob.substr(at).starts_with(u"**")) {
      at += 2;
      steps.push_back({true, at < glob.size() && glob[at] == u'.', 0});
    } else {
      steps.push_back({false, false, glob[at++]});
    }
  }
  states_ = steps.size() + 1;
  words_ = (states_ + kBits - 1) / kBits;
  masks_.resize(words_);
  ascii_.resize(128 * words_);
  for (std::size_t state = 0; state < steps.size(); ++state) {
    TWordMasks& masks = masks_[state / kBits];
    const std::uint64_t bit = std::uint64_t{1} << (state % kBits);
    const TStep step = steps[state];
    if (step.AnyText) {
      masks.Star |= bit;
      masks.AnyText |= bit;
      if (step.NoPart) masks.NoPart |= bit;
    } else if (step.Char == u'*') {
      masks.Star |= bit;
    } else if (step.Char == u'?') {
      masks.PartChar |= bit;
    } else if (step.Char == u'.') {
      masks.Dot |= bit;
    } else if (step.Char < 128) {
      SetBit(&ascii_[step.Char * words_], state);
    } else {
      other_.emplace_back(step.Char, state);
    }
  }
}

std::uint64_t TNameGlob::CloseWord(const TWordMasks& masks, std::uint64_t& entered, std::uint64_t live) {
  live |= entered;
  // Each round enters at least one more state of the word, or ends.
  for (;;) {
    const std::uint64_t moved = ((live & masks.Star) << 1) | ((entered & masks.NoPart) << 2);
    if ((moved & ~entered) == 0) return live;
    entered |= moved;
    live |= moved;
  }
}

std::uint64_t TNameGlob::CarryOut(const TWordMasks& masks, std::uint64_t entered, std::uint64_t live) {
  // The highest state's move and the two highest's "**." skips land in the
  // next word's lowest states.
  return ((live & masks.Star) >> (kBits - 1)) | ((entered & masks.NoPart) >> (kBits - 2));
}

bool TNameGlob::Matches(std::u16string_view name) const {
  // Nearly every glob has fewer than 64 steps: with the count of words known
  // to the compiler the sets stay in registers.
  return words_ == 1 ? Run(name, std::integral_constant<std::size_t, 1>()) : Run(name, words_);
}

template <typename TWordCount>
bool TNameGlob::Run(std::u16string_view name, TWordCount words) const {
  // The live states, and room for the literal moves of a character beyond
  // ASCII; on the stack for globs of up to a few hundred steps.
  std::array<std::uint64_t, 8> small{};
  std::vector<std::uint64_t> large;
  std::uint64_t* live = small.data();
  if (2 * words > small.size()) {
    large.assign(2 * words, 0);
    live = large.data();
  }
  std::uint64_t* const other_literals = live + words;

  std::uint64_t carry = 0;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t entered = carry | (w == 0 ? 1 : 0);
    live[w] = CloseWord(masks_[w], entered, 0);
    carry = CarryOut(masks_[w], entered, live[w]);
  }

  for (const char16_t c : name) {
    const bool dot = c == u'.';
    const std::uint64_t* literals = nullptr;
    if (c < 128) {
      literals = &ascii_[c * words];
    } else {
      std::fill(other_literals, other_literals + words, 0);
      for (const auto& [literal, state] : other_)
        if (literal == c) SetBit(other_literals, state);
      literals = other_literals;
    }
    std::uint64_t advanced_out = 0;  // the previous word's highest state moving on
    std::uint64_t moved_out = 0;     // and its moves without a character
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < words; ++w) {
      const TWordMasks& masks = masks_[w];
      const std::uint64_t advancing = live[w] & (dot ? masks.Dot : literals[w] | masks.PartChar);
      std::uint64_t entered = (advancing << 1) | advanced_out | moved_out;
      live[w] = CloseWord(masks, entered, live[w] & (dot ? masks.AnyText : masks.Star));
      advanced_out = advancing >> (kBits - 1);
      moved_out = CarryOut(masks, entered, live[w]);
      any |= live[w];
    }
    if (any == 0) return false;
  }
  const std::size_t accept = states_ - 1;
  return ((live[accept / kBits] >> (accept % kBits)) & 1) != 0;
}

bool GlobMatches(std::u16string_view glob, std::u16string_view name) { return TNameGlob(glob).Matches(name); }

}  // namespace quillon
