#pragma once
// The most text one class may put into a unit. A unit repeats what it
// declares: one 64 KiB name or descriptor shared by thousands of members
// turns a class file of a few dozen KiB into gigabytes of text and minutes of
// sorting. Real units stay below this many characters (an application's
// generated resource class with 25,000 constants makes about 6 Mi); a class
// whose unit would pass it is refused before the text is built, as the
// program does when memory runs out.

#include <cstddef>

#include "support/errors.h"

namespace quillon {

inline constexpr std::size_t kMaxUnitChars = std::size_t{16} << 20;

// The most text one unit for a whole input may hold: the JDK's seven largest
// modules make 15 Mi characters, a hostile archive of thousands of classes
// each near kMaxUnitChars would make gigabytes.
inline constexpr std::size_t kMaxLibraryUnitChars = std::size_t{256} << 20;
inline constexpr char16_t kMsgLibraryUnitTooLarge[] = u"The unit would pass 256 Mi characters";

// Counts characters as a step takes or plans them; raises EOutOfMemory once
// the count passes kMaxUnitChars.
class TUnitBudget {
 public:
  void Charge(std::size_t chars) {
    charged_ += chars;
    if (charged_ > kMaxUnitChars) throw EOutOfMemory(kMsgOutOfMemory);
  }

 private:
  std::size_t charged_ = 0;
};

}  // namespace quillon
