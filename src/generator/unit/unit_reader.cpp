/*
 * Checks, line by line, that a unit file is laid out as the unit writer lays it out, and collects
 * what it declares. Feed cuts the incoming bytes into lines at each LF, keeping at most
 * kMaxUnitLineKept bytes of each, and hands each line to Line. Line is a state machine that walks
 * the banner, unit line, header, uses clause, body and closing end, and fails at the first line
 * out of place. In the body, BodyLine and HeadingLine record each class from its JavaSignature
 * line and instance interface heading, while InterfaceLine gathers the routines of each interface
 * block and joins a class side to the instance interface after it. Finish must come last: it
 * handles an unended last line, moves the classes into the declarations, and lets ChainRoutines
 * link each class's routines to its parent's.
 */
#include "generator/unit/unit_reader.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "generator/members/member_rules.h"
#include "generator/naming/inherited_routines.h"
#include "generator/naming/library_names.h"
#include "generator/types/pascal_text.h"
#include "generator/unit/unit_markers.h"
#include "support/codepage.h"
#include "support/escape.h"
#include "support/format.h"

namespace quillon {

namespace {

// The text of a Pascal string literal as the unit writer spells it: quoted
// parts (quotes doubled) and #n character codes; false on a malformed one.
bool ReadLiteral(std::u16string_view literal, std::u16string& text) {
  // Quoted parts and #n codes may follow each other in any order, and an empty literal gives an
  // empty text. For example, 'it''s'#13 gives it's followed by CR, while #123456 fails: only five
  // digits are read, and the 6 after them starts no part.
  text.clear();
  for (std::size_t i = 0; i < literal.size();) {
    if (literal[i] == u'\'') {
      // Inside quotes, a doubled quote stands for one quote and a single quote closes the part;
      // running off the end before the part is closed fails.
      for (++i;; ++i) {
        if (i >= literal.size()) return false;
        if (literal[i] != u'\'') {
          text.push_back(literal[i]);
        } else if (i + 1 < literal.size() && literal[i + 1] == u'\'') {
          text.push_back(u'\'');
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else if (literal[i] == u'#') {
      // At most five digits are taken, so the code cannot overflow; a code above 0xFFFF, as from
      // #70000, fails, and so does a # with no digit after it.
      unsigned code = 0;
      std::size_t digits = 0;
      for (++i; i < literal.size() && literal[i] >= u'0' && literal[i] <= u'9' && digits < 5; ++i, ++digits)
        code = code * 10 + (literal[i] - u'0');
      if (digits == 0 || code > 0xFFFF) return false;
      text.push_back(static_cast<char16_t>(code));
    } else {
      return false;
    }
  }
  return true;
}

// A unit name as the "unit" and "uses" lines spell it ("org.&type.Foo"),
// without the escapes; nothing when it is no unit name.
std::optional<std::u16string> UnitNameOf(std::u16string_view spelled) {
  std::u16string name;
  // The & before each dot-separated segment is dropped and the segments are joined again with
  // dots, so org.&type.Foo gives org.type.Foo; the name is checked only as a whole, at the end.
  for (bool first = true;; first = false) {
    const std::size_t dot = spelled.find(u'.');
    std::u16string_view segment = spelled.substr(0, dot);
    if (segment.starts_with(u'&')) segment.remove_prefix(1);
    if (!first) name.push_back(u'.');
    name.append(segment);
    if (dot == std::u16string_view::npos) break;
    spelled.remove_prefix(dot + 1);
  }
  if (!IsPascalUnitName(name)) return std::nullopt;
  return name;
}

// A text from the file, as a report shows it: at most 80 characters of it,
// control characters escaped.
std::u16string Shown(std::u16string_view text) {
  constexpr std::size_t kShown = 80;
  // The cut comes before escaping, so an escaped text can run longer than 80 characters; the ...
  // marks that the file's text went on.
  std::u16string shown = EscapeForReport(text.substr(0, kShown));
  if (text.size() > kShown) shown.append(u"...");
  return shown;
}

// The descriptor of a member line's comment ("... // (I)V A: $1"): empty
// for an accessor, whose comment names none.
std::u16string_view CommentDescriptor(std::u16string_view line) {
  const std::size_t comment = line.find(u"// ");
  const std::size_t flags = line.rfind(u" A: $");
  // The descriptor lies between the first "// " and the last " A: $": a line ending in "// (I)V A:
  // $1" gives (I)V. A line that lacks either marker, or whose flags come before the comment's
  // text, gives an empty descriptor.
  if (comment == std::u16string_view::npos || flags == std::u16string_view::npos || flags < comment + 3) return {};
  return line.substr(comment + 3, flags - comment - 3);
}

// Reads a member line of an interface into the block: a routine's name and
// parameters, or a property's field type for its setter.
template <class TBlock>
void ReadMemberLine(std::u16string_view line, TBlock& block) {
  constexpr std::u16string_view kFunction = u"    function ";
  constexpr std::u16string_view kProcedure = u"    procedure ";
  constexpr std::u16string_view kProperty = u"    property ";
  if (line.starts_with(kProperty)) {
    // A property line matters only when it has a write part. The setter it names must already have
    // been read in this block, and that setter's parameters become the property comment's
    // descriptor in parentheses, which is the field's type.
    const std::size_t write = line.find(u" write ");
    if (write == std::u16string_view::npos) return;
    const std::u16string_view rest = line.substr(write + 7);
    const auto setter = block.Setters.find(std::u16string(rest.substr(0, rest.find(u';'))));
    if (setter != block.Setters.end())
      block.Routines[setter->second].Params = u"(" + std::u16string(CommentDescriptor(line)) + u")";
    return;
  }
  std::u16string_view rest;
  if (line.starts_with(kFunction)) rest = line.substr(kFunction.size());
  else if (line.starts_with(kProcedure)) rest = line.substr(kProcedure.size());
  else return;
  // The name ends at the first parenthesis, space, colon or semicolon; a leading & is dropped so
  // that the name is matched by its plain spelling.
  std::u16string_view name = rest.substr(0, rest.find_first_of(u"( :;"));
  if (name.starts_with(u'&')) name.remove_prefix(1);
  if (name.empty()) return;
  TInheritedRoutines::TRoutine& routine = block.Routines.emplace_back();
  routine.Name = FoldedText(name);
  const std::u16string_view descriptor = CommentDescriptor(line);
  // A descriptor in parentheses belongs to the routine itself, and a name that is no field
  // accessor takes its descriptor as it is. An accessor whose folded name starts with _get has no
  // parameters; any other accessor is a setter, whose parameter only the later property line
  // gives, so its place is kept in Setters under its unfolded name.
  if (descriptor.starts_with(u'(') || !IsFieldAccessorName(name)) {
    routine.Params = DescriptorParams(descriptor);
  } else if (routine.Name.starts_with(u"_get")) {
    routine.Params = u"()";
  } else {
    block.Setters.emplace(name, block.Routines.size() - 1);
  }
}

bool IsBridgeName(std::u16string_view name) {
  // True when the name is one of kBridgeNames, letter case aside, as SameText compares.
  return std::any_of(std::begin(kBridgeNames), std::end(kBridgeNames),
                     [&](std::u16string_view taken) { return SameText(name, taken); });
}

}  // namespace

TUnitReader::TUnitReader(std::u16string unit_name) : unit_name_(std::move(unit_name)) {}

void TUnitReader::Feed(std::string_view bytes) {
  // fed_ records whether any byte came at all, so that Finish can tell an empty file from one that
  // is only cut short.
  if (!bytes.empty()) fed_ = true;
  while (!bytes.empty() && fault_.empty() && !finished_) {
    const std::size_t end = bytes.find('\n');
    const std::string_view part = bytes.substr(0, end);
    if (!skipping_) {
      line_.append(part);
      // Once a line outgrows the limit, the rest of its bytes are not kept; only its first 64
      // bytes are left for Line to test its prefixes against.
      if (line_.size() > kMaxUnitLineKept) {
        // Only its start tells what kind of line it is.
        skipping_ = true;
        line_.resize(64);
      }
    }
    // No line end in this part: the line goes on in the next part, or ends at Finish.
    if (end == std::string_view::npos) return;
    bytes.remove_prefix(end + 1);
    // line_number_ counts from 1 and rises only after a line is handed over, so FailAtLine names
    // the line being read.
    Line(line_, !skipping_);
    line_.clear();
    skipping_ = false;
    ++line_number_;
  }
}

void TUnitReader::Finish() {
  if (finished_) return;
  // The last line, when no line end ends it.
  const bool unended = !line_.empty() || skipping_;
  if (fault_.empty() && unended) Line(line_, !skipping_);
  line_.clear();
  line_.shrink_to_fit();
  if (fault_.empty()) {
    if (!fed_) {
      Fail(u"the file is empty");
    } else if (state_ != TState::End) {
      std::u16string reason = u"it ends at line ";
      AppendDecimal(reason, static_cast<std::int64_t>(unended ? line_number_ : line_number_ - 1));
      reason.append(u", before the closing \"end.\"");
      Fail(std::move(reason));
    }
  }
  finished_ = true;
  // Their tables go before the classes move.
  decltype(internals_)().swap(internals_);
  decltype(bases_)().swap(bases_);
  block_.reset();
  before_.reset();
  declarations_.Classes.reserve(classes_.size());
  // Each class enters the declarations in the order its heading was read, with no routines yet;
  // ChainRoutines fills them in.
  for (auto& [internal, base] : classes_) declarations_.Classes.push_back({std::move(internal), std::move(base), nullptr});
  classes_.clear();
  ChainRoutines();
}

void TUnitReader::ChainRoutines() {
  TUnitDeclarations& declarations = declarations_;
  std::vector<std::pair<std::vector<TInheritedRoutines::TRoutine>, std::u16string>>& read = routines_;
  read.resize(declarations.Classes.size());
  // Each class's routines, then its parent's where the unit declares that:
  // parents first, up each chain until a class already done (or, in a cycle
  // of damaged classes, one on the chain, which then ends in JObject).
  std::unordered_map<std::u16string, std::size_t> by_name;  // folded "J" + base -> class
  // try_emplace keeps the first class for a name. Parents are looked up folded, so the parent
  // spelled in a heading finds its class whatever its letter case.
  for (std::size_t k = 0; k < declarations.Classes.size(); ++k)
    by_name.try_emplace(FoldedText(u"J" + declarations.Classes[k].Base), k);
  const auto parent_of = [&](std::size_t k) -> std::optional<std::size_t> {
    const auto found = by_name.find(FoldedText(read[k].second));
    return found == by_name.end() ? std::nullopt : std::optional<std::size_t>(found->second);
  };
  std::vector<bool> on_chain(declarations.Classes.size(), false);
  std::vector<std::size_t> chain;
  for (std::size_t k = 0; k < declarations.Classes.size(); ++k) {
    chain.clear();
    std::optional<std::size_t> at = k;
    // The walk stops at a class already done, at a parent the unit does not declare, or where the
    // walk meets itself.
    for (; at && !declarations.Classes[*at].Routines && !on_chain[*at]; at = parent_of(*at)) {
      on_chain[*at] = true;
      chain.push_back(*at);
    }
    // Take A with parent JB and B with parent JObject, with no class whose base is Object. From A
    // the chain is A, B and at ends empty, so B gets its own routines over a null parent and A
    // gets its own over B's. In a cycle from A to B and back to A, at stops on A, whose routines
    // are still null, so B again starts from null.
    std::shared_ptr<const TInheritedRoutines> parent = at ? declarations.Classes[*at].Routines : nullptr;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      // Building from the top of the chain down lets each class share its parent's routines; the
      // routines read for each class are moved out here, which is why routines_ is cleared only
      // afterwards.
      parent = std::make_shared<const TInheritedRoutines>(std::move(read[*it].first), std::move(parent));
      declarations.Classes[*it].Routines = parent;
      on_chain[*it] = false;
    }
  }
  routines_.clear();
}

void TUnitReader::Fail(std::u16string reason) {
  // Only the first fault is kept: later lines may fail because of it, and the first one tells the
  // cause.
  if (fault_.empty()) fault_ = std::move(reason);
}

void TUnitReader::FailAtLine(std::u16string_view reason) {
  std::u16string text = u"line ";
  AppendDecimal(text, static_cast<std::int64_t>(line_number_));
  text.push_back(u' ');
  text.append(reason);
  Fail(std::move(text));
}

std::u16string_view TUnitReader::Decoded(std::string_view bytes) {
  if (bytes.ends_with('\r')) bytes.remove_suffix(1);
  // The view points into text_, which the next call overwrites, so callers use or copy it before
  // they decode another line.
  text_.clear();
  AppendAnsiToText(text_, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return text_;
}

void TUnitReader::Line(std::string_view line, bool whole) {
  // A cut-off line keeps its bytes as they are; a whole line loses the CR of a CR LF end, so the
  // comparisons below hold for both kinds of line end.
  if (whole && line.ends_with('\r')) line.remove_suffix(1);
  switch (state_) {
    case TState::BannerTop:
      if (!whole || line != kBannerTop.Narrow()) return FailAtLine(u"is not the first line of a unit's banner");
      state_ = TState::BannerGenerated;
      return;
    case TState::BannerGenerated:
      if (!whole || !line.starts_with(kBannerGenerated.Narrow()))
        return FailAtLine(u"is not the banner line that names the program");
      state_ = TState::BannerRule;
      return;
    case TState::BannerRule:
      if (!whole || line != std::string(kBannerRuleWidth, '/')) return FailAtLine(u"is not the banner's rule");
      state_ = TState::UnitLine;
      return;
    case TState::UnitLine: {
      if (!whole || !line.starts_with(kUnitHeading.Narrow()) || !line.ends_with(';'))
        return FailAtLine(u"is not the unit line");
      const std::u16string_view spelled = Decoded(line.substr(kUnitHeading.Narrow().size(),
                                                              line.size() - kUnitHeading.Narrow().size() - 1));
      const std::optional<std::u16string> name = UnitNameOf(spelled);
      if (!name) return FailAtLine(u"names no unit: " + Shown(spelled));
      if (!SameText(*name, unit_name_)) return FailAtLine(u"names the unit " + Shown(*name) + u", not " + unit_name_);
      state_ = TState::Header;
      return;
    }
    case TState::Header:
      // An empty line closes the list of outside classes. Listed lines are tested before notes, so
      // a line that fits both counts as listed.
      if (line.empty()) {
        listing_ = false;
      } else if (line.starts_with(kOutsideHeading.Narrow())) {
        listing_ = true;
      } else if (listing_ && line.starts_with(kOutsideListed.Narrow())) {
        if (!whole) return FailAtLine(u"lists a class from outside longer than any class name");
        // The marker is ASCII, so its length in bytes equals its length in decoded characters, and
        // the prefix can be cut from the decoded text by the wide size.
        declarations_.Outside.emplace_back(Decoded(line).substr(kOutsideListed.Wide().size()));
      } else if (line.starts_with(kBannerTop.Narrow())) {
        // A note.
      } else if (whole && line == kInterfaceSection.Narrow()) {
        listing_ = false;
        state_ = TState::BeforeUses;
      } else {
        return FailAtLine(u"stands before the interface section and is no comment");
      }
      return;
    case TState::BeforeUses:
      if (line.empty()) return;
      if (!whole || line != kUsesHeading.Narrow()) return FailAtLine(u"is not the uses clause");
      state_ = TState::Uses;
      return;
    case TState::Uses:
      return UsesLine(line, whole);
    case TState::Body:
      return BodyLine(line, whole);
    case TState::Heading:
      return HeadingLine(line, whole);
    case TState::Implementation:
      if (line.empty()) return;
      if (!whole || line != kUnitEnd.Narrow()) return FailAtLine(u"is not the closing \"end.\"");
      state_ = TState::End;
      return;
    case TState::End:
      if (!line.empty()) return FailAtLine(u"follows the closing \"end.\"");
      return;
  }
}

void TUnitReader::UsesLine(std::string_view line, bool whole) {
  const std::string_view indent = kUsesIndent.Narrow();
  // Each unit of the clause has its own line: the indent, the name, then a comma, or a semicolon
  // on the last one.
  if (!whole || !line.starts_with(indent) || !(line.ends_with(',') || line.ends_with(';')))
    return FailAtLine(u"is not a unit of the uses clause");
  const std::optional<std::u16string> name =
      UnitNameOf(Decoded(line.substr(indent.size(), line.size() - indent.size() - 1)));
  if (!name) return FailAtLine(u"is not a unit of the uses clause");
  declarations_.Uses.push_back(*name);
  // The semicolon ends the clause; UsesRead stays true whatever a later line holds.
  if (line.ends_with(';')) {
    uses_read_ = true;
    state_ = TState::Body;
  }
}

void TUnitReader::BodyLine(std::string_view line, bool whole) {
  if (whole && line == kImplementation.Narrow()) {
    state_ = TState::Implementation;
    return;
  }
  // Every body line goes through InterfaceLine first, so a JavaSignature line, indented less than
  // a member line, also ends any interface left open.
  InterfaceLine(line, whole);
  if (!line.starts_with(kJavaSignatureOpen.Narrow())) return;
  if (!whole) return FailAtLine(u"is a JavaSignature line longer than any class name");
  const std::u16string_view text = Decoded(line);
  constexpr std::u16string_view kOpen = kJavaSignatureOpen.Wide();
  constexpr std::u16string_view kClose = kJavaSignatureClose.Wide();
  if (text.size() < kOpen.size() + kClose.size() || !text.ends_with(kClose) ||
      !ReadLiteral(text.substr(kOpen.size(), text.size() - kOpen.size() - kClose.size()), internal_))
    return FailAtLine(u"is a JavaSignature line the unit writer does not write");
  // Internal names must differ exactly; the bases below are compared letter case aside.
  if (internals_.count(internal_) != 0)
    return FailAtLine(u"declares the class " + Shown(internal_) + u" a second time");
  state_ = TState::Heading;
}

void TUnitReader::HeadingLine(std::string_view line, bool whole) {
  // "  J<base> = interface(<parent>)"
  constexpr std::u16string_view kHeading = kInterfaceHeading.Wide();
  const std::u16string_view is = kInterfaceIs.Wide();
  // A cut-off line gets an empty text and fails the test below. When equals is npos, the test
  // stops before it uses open, whose sum has wrapped.
  const std::u16string_view text = whole ? Decoded(line) : std::u16string_view();
  const std::size_t equals = text.find(is);
  const std::size_t open = equals + is.size();
  if (!whole || !text.starts_with(kHeading) || equals == std::u16string_view::npos || open >= text.size() ||
      text[open] != u'(' || !text.ends_with(u')') || !IsPascalTypeName(text.substr(open + 1, text.size() - open - 2)))
    return FailAtLine(u"is not the interface heading the JavaSignature line of " + Shown(internal_) +
                      u" is followed by");
  std::u16string base(text.substr(kHeading.size(), equals - kHeading.size()));
  // Its unit declares "J" + base, "J" + base + "Class" and "TJ" + base.
  const std::u16string name = u"J" + base;
  // The base must not be empty, and it must still make a valid identifier with J before it and
  // Class after it, which is the class side's name.
  if (base.empty() || !IsPascalIdentifier(name + u"Class"))
    return FailAtLine(u"declares " + Shown(name) + u", which is no name the unit writer gives a class");
  if (IsBridgeName(name) || IsBridgeName(name + u"Class"))
    return FailAtLine(u"declares " + name + u", a name of the bridge");
  if (bases_.count(base) != 0) return FailAtLine(u"declares " + name + u" a second time, letter case aside");
  // The deque keeps the new pair where it is, so the views put into internals_ and bases_ stay
  // valid until Finish swaps the sets away.
  const auto& [internal, kept_base] = classes_.emplace_back(internal_, std::move(base));
  internals_.insert(internal);
  bases_.insert(kept_base);
  // routines_ grows in step with classes_, so block_class_ indexes both.
  routines_.emplace_back();
  // The class's instance interface: its routines are read up to its "end;".
  block_.emplace();
  // Index 2 skips the two-space indent, so the name is J followed by the base.
  block_->Name = text.substr(2, equals - 2);
  block_->Parent = text.substr(open + 1, text.size() - open - 2);
  block_class_ = classes_.size() - 1;
  state_ = TState::Body;
}

void TUnitReader::InterfaceLine(std::string_view line, bool whole) {
  // A line that is neither a member's nor the end ends an interface the
  // writer would have closed: its routines are not taken.
  if (block_ && line != "  end;" && !line.starts_with("    ")) {
    block_.reset();
    block_class_ = kNoClass;
  }
  if (block_) {
    if (line == "  end;") {
      if (block_class_ != kNoClass) {
        auto& [routines, parent] = routines_[block_class_];
        const std::u16string class_side = u"J" + classes_[block_class_].second + u"Class";
        // The interface closed before this one joins only if it is this class's class side, its
        // name compared exactly with J + base + Class; its routines come first, marked ClassSide.
        // before_ is dropped either way, so a class side serves only the class right after it.
        if (before_ && before_->Name == class_side)
          for (TInheritedRoutines::TRoutine& routine : before_->Routines) {
            routine.ClassSide = true;
            routines.push_back(std::move(routine));
          }
        for (TInheritedRoutines::TRoutine& routine : block_->Routines) routines.push_back(std::move(routine));
        // The parent as the heading writes it; ChainRoutines later looks it up folded.
        parent = std::move(block_->Parent);
        before_.reset();
      } else {
        // An interface that belongs to no class yet is kept as a possible class side, and a later
        // such block replaces it.
        before_ = std::move(block_);
      }
      block_.reset();
      block_class_ = kNoClass;
    } else if (whole) {
      // (A member line too long to keep gives no routine: it only marks.)
      ReadMemberLine(Decoded(line), *block_);
    }
    return;
  }
  // "  J<name>Class = interface(<parent>)": a class side, whose routines
  // join the instance interface's that follows.
  if (!whole || !line.starts_with(kInterfaceHeading.Narrow())) return;
  const std::u16string_view text = Decoded(line);
  const std::u16string_view is = kInterfaceIs.Wide();
  const std::size_t equals = text.find(is);
  // The name needs at least one character after J, and the heading must end in a parent in
  // parentheses; otherwise no block opens.
  if (equals == std::u16string_view::npos || equals <= kInterfaceHeading.Wide().size()) return;
  const std::u16string_view rest = text.substr(equals + is.size());
  if (!rest.starts_with(u'(') || !rest.ends_with(u')')) return;
  // The block is tied to no class: block_class_ stays kNoClass, so when the block ends it becomes
  // before_.
  block_.emplace();
  block_->Name = text.substr(2, equals - 2);
  block_->Parent = rest.substr(1, rest.size() - 2);
}

}  // namespace quillon
