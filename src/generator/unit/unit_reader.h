#pragma once
// A unit made here, read back from its file as it comes, a part at a time:
// it must be as the unit writer writes it (the banner, the unit line naming
// the unit it should be, the header, the interface section with its uses
// clause, each class's JavaSignature line followed by its instance
// interface's heading, the closing "end."), and then tells what it declares:
// each class's internal name and the base of its Pascal names, the classes it
// says it declares without members because they come from outside its input,
// and the units it uses. A unit that uses another names that unit's classes
// as it wrote them, whatever options made it; a file that is not such a unit
// (damaged, cut short, edited, another encoding) is refused with the reason,
// never half read.
//
// What is held stays within a small multiple of what the unit declares: lines
// are decoded one at a time, and only the lines that say what the unit
// declares are kept whole.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "generator/naming/inherited_routines.h"
#include "generator/naming/library_names.h"
#include "support/text.h"

namespace quillon {

struct TUnitDeclarations {
  // Each class's internal name, base and routines. A class's routines are
  // those of its two interfaces (the class side is the interface before its
  // instance interface, named after it), then those of its parent where the
  // unit declares that too, else JObject's.
  std::vector<TDeclaredClass> Classes;
  std::vector<std::u16string> Outside;  // internal names, as listed
  std::vector<std::u16string> Uses;     // unit names, "&" dropped
};

// The longest line the reader keeps whole: far above any line that says what
// a unit declares (the longest class name a class file can hold, 65535
// characters, each spelled as a character code, makes a JavaSignature line of
// about 200 KB). Other lines (members, constants) are passed over at any
// length.
inline constexpr std::size_t kMaxUnitLineKept = std::size_t{1} << 20;

class TUnitReader {
 public:
  // Reads the unit that should be named `unit_name` (compared ignoring letter
  // case).
  explicit TUnitReader(std::u16string unit_name);

  // The next bytes of the file (Windows-1252, CR LF or LF line ends), in
  // order, in parts of any size. Does nothing once the text is found faulty.
  void Feed(std::string_view bytes);
  // The file ends here.
  void Finish();

  // Empty while the text is as the writer writes it; else why it is not
  // ("line 4 names the unit Other, not Lib"): one line, control characters
  // escaped.
  const std::u16string& Fault() const { return fault_; }
  // True once Finish found the whole unit as the writer writes it.
  bool Accepted() const { return finished_ && fault_.empty(); }
  // The units its uses clause names, once the clause has been read whole
  // (also when a later line is faulty).
  bool UsesRead() const { return uses_read_; }
  const std::vector<std::u16string>& Uses() const { return declarations_.Uses; }
  // What the unit declares; complete when Accepted (its classes are there
  // once Finish was called).
  const TUnitDeclarations& Declarations() const { return declarations_; }
  TUnitDeclarations TakeDeclarations() { return std::move(declarations_); }

 private:
  enum class TState {
    BannerTop,
    BannerGenerated,
    BannerRule,
    UnitLine,
    Header,     // notes and the classes from outside, up to "interface"
    BeforeUses,
    Uses,
    Body,       // the type and constant sections
    Heading,    // the line after a JavaSignature line
    Implementation,
    End,        // after "end."
  };

  // One line; `whole` is false for a line longer than kMaxUnitLineKept, of
  // which `line` is the start. The others are given without their CR.
  void Line(std::string_view line, bool whole);
  void UsesLine(std::string_view line, bool whole);
  void BodyLine(std::string_view line, bool whole);
  void HeadingLine(std::string_view line, bool whole);
  // The lines of the interfaces, for their routines.
  void InterfaceLine(std::string_view line, bool whole);
  // Each class's routines joined with its parent's, up each chain.
  void ChainRoutines();
  // The current line decoded, its line end dropped.
  std::u16string_view Decoded(std::string_view bytes);
  void Fail(std::u16string reason);
  void FailAtLine(std::u16string_view reason);

  std::u16string unit_name_;
  TState state_ = TState::BannerTop;
  bool listing_ = false;  // in the block of classes from outside
  bool uses_read_ = false;
  bool finished_ = false;
  bool fed_ = false;
  std::u16string fault_;
  std::uint64_t line_number_ = 1;
  std::string line_;      // the bytes of the current line so far
  bool skipping_ = false;  // the current line passed kMaxUnitLineKept
  std::u16string text_;   // the current line decoded
  std::u16string internal_;  // of the JavaSignature line just read
  TUnitDeclarations declarations_;
  // The classes while they are read: a deque keeps each where it is, so that
  // the sets below can look at their texts instead of holding copies.
  std::deque<std::pair<std::u16string, std::u16string>> classes_;
  std::unordered_set<std::u16string_view, TTextHash, TTextEqual> internals_;
  std::unordered_set<std::u16string_view, TFoldedHash, TFoldedEqual> bases_;  // letter case aside
  // One interface of the unit, from its heading to its "end;": its name,
  // what it derives from, and its routines with their parameters.
  struct TInterfaceBlock {
    std::u16string Name;
    std::u16string Parent;
    std::vector<TInheritedRoutines::TRoutine> Routines;
    // A setter's parameter is its field's type, which only its property's
    // line tells: the setter's place in Routines, by its name.
    std::unordered_map<std::u16string, std::size_t> Setters;
  };
  static constexpr std::size_t kNoClass = static_cast<std::size_t>(-1);
  std::optional<TInterfaceBlock> block_;   // the interface being read
  std::size_t block_class_ = kNoClass;     // whose instance interface it is
  std::optional<TInterfaceBlock> before_;  // the one read before, maybe its class side
  // By class, in the order of classes_: its routines and its parent as written.
  std::vector<std::pair<std::vector<TInheritedRoutines::TRoutine>, std::u16string>> routines_;
};

}  // namespace quillon
