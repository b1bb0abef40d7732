#include "generator/unit/unit_reader.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "generator/members/member_rules.h"
#include "generator/naming/inherited_routines.h"
#include "generator/unit/unit_markers.h"
#include "support/text.h"

namespace quillon {

namespace {

// The text of a Pascal string literal as the unit writer spells it: quoted
// parts (quotes doubled) and #n character codes; nothing on a malformed one.
bool ReadLiteral(std::u16string_view literal, std::u16string& text) {
  text.clear();
  for (std::size_t i = 0; i < literal.size();) {
    if (literal[i] == u'\'') {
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

// The descriptor of a member line's comment ("... // (I)V A: $1"): empty
// for an accessor, whose comment names none.
std::u16string_view CommentDescriptor(std::u16string_view line) {
  const std::size_t comment = line.find(u"// ");
  const std::size_t flags = line.rfind(u" A: $");
  if (comment == std::u16string_view::npos || flags == std::u16string_view::npos || flags < comment + 3) return {};
  return line.substr(comment + 3, flags - comment - 3);
}

// Reads a member line of an interface into the block: a routine's name and
// parameters, or a property's field type for its setter.
void ReadMemberLine(std::u16string_view line, TInterfaceBlock& block) {
  constexpr std::u16string_view kFunction = u"    function ";
  constexpr std::u16string_view kProcedure = u"    procedure ";
  constexpr std::u16string_view kProperty = u"    property ";
  if (line.starts_with(kProperty)) {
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
  std::u16string_view name = rest.substr(0, rest.find_first_of(u"( :;"));
  if (name.starts_with(u'&')) name.remove_prefix(1);
  if (name.empty()) return;
  TInheritedRoutines::TRoutine& routine = block.Routines.emplace_back();
  routine.Name = FoldedText(name);
  const std::u16string_view descriptor = CommentDescriptor(line);
  if (descriptor.starts_with(u'(') || !IsFieldAccessorName(name)) {
    routine.Params = DescriptorParams(descriptor);
  } else if (routine.Name.starts_with(u"_get")) {
    routine.Params = u"()";
  } else {
    block.Setters.emplace(name, block.Routines.size() - 1);
  }
}

}  // namespace

TUnitDeclarations ReadUnitDeclarations(std::u16string_view text) {
  constexpr std::u16string_view kSignature = kJavaSignatureOpen.Wide();
  constexpr std::u16string_view kSignatureEnd = kJavaSignatureClose.Wide();
  constexpr std::u16string_view kOutside = kOutsideHeading.Wide();
  constexpr std::u16string_view kListed = kOutsideListed.Wide();
  constexpr std::u16string_view kHeading = kInterfaceHeading.Wide();
  TUnitDeclarations declarations;
  std::u16string internal;
  bool signature = false;  // the line before was a JavaSignature line
  bool listing = false;    // in the block of classes from outside
  // The interface being read; whose instance interface it is (an index of
  // Classes); the interface read before it, which may be its class side.
  constexpr std::size_t kNoClass = static_cast<std::size_t>(-1);
  std::optional<TInterfaceBlock> block;
  std::size_t block_class = kNoClass;
  std::optional<TInterfaceBlock> before;
  // By class: its routines and its parent's name as the unit writes it.
  std::vector<std::pair<std::vector<TInheritedRoutines::TRoutine>, std::u16string>> read;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(u'\n', start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with(u'\r')) line.remove_suffix(1);

    if (line.starts_with(kOutside)) {
      listing = true;
      continue;
    }
    if (listing) {
      if (line.starts_with(kListed)) declarations.Outside.emplace_back(line.substr(kListed.size()));
      else if (line.empty() || line == kInterfaceSection.Wide()) listing = false;
      continue;
    }
    // A line that is neither a member's nor the end ends an interface the
    // writer would have closed: its routines are not taken.
    if (block && line != u"  end;" && !line.starts_with(u"    ")) {
      block.reset();
      block_class = kNoClass;
    }
    if (block) {
      if (line == u"  end;") {
        if (block_class != kNoClass) {
          auto& [routines, parent] = read[block_class];
          const std::u16string class_side = u"J" + declarations.Classes[block_class].Base + u"Class";
          if (before && before->Name == class_side)
            for (TInheritedRoutines::TRoutine& routine : before->Routines) {
              routine.ClassSide = true;
              routines.push_back(std::move(routine));
            }
          for (TInheritedRoutines::TRoutine& routine : block->Routines) routines.push_back(std::move(routine));
          parent = std::move(block->Parent);
          before.reset();
        } else {
          before = std::move(block);
        }
        block.reset();
        block_class = kNoClass;
      } else {
        ReadMemberLine(line, *block);
      }
      continue;
    }
    // "  J<name> = interface(<parent>)", the heading of an interface with a
    // body (a forward declaration ends in ";").
    const std::size_t equals = line.find(kInterfaceIs.Wide());
    const bool heading = line.starts_with(kHeading) && equals != std::u16string_view::npos && equals > kHeading.size();
    if (heading && line.substr(equals + kInterfaceIs.Wide().size()).starts_with(u'(')) {
      block.emplace();
      block->Name = line.substr(2, equals - 2);
      const std::u16string_view parent = line.substr(equals + kInterfaceIs.Wide().size() + 1);
      block->Parent = parent.substr(0, parent.rfind(u')'));
    }
    if (signature) {
      signature = false;
      if (heading) {
        declarations.Classes.push_back({internal, std::u16string(line.substr(kHeading.size(), equals - kHeading.size())),
                                        nullptr});
        read.emplace_back();
        if (block) block_class = declarations.Classes.size() - 1;
      }
      continue;
    }
    if (line.starts_with(kSignature) && line.ends_with(kSignatureEnd)) {
      const std::u16string_view literal =
          line.substr(kSignature.size(), line.size() - kSignature.size() - kSignatureEnd.size());
      signature = ReadLiteral(literal, internal);
    }
  }

  // Each class's routines, then its parent's where the unit declares that:
  // parents first, up each chain until a class already done (or, in a cycle
  // of damaged classes, one on the chain, which then ends in JObject).
  std::unordered_map<std::u16string, std::size_t> by_name;  // folded "J" + base -> class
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
    for (; at && !declarations.Classes[*at].Routines && !on_chain[*at]; at = parent_of(*at)) {
      on_chain[*at] = true;
      chain.push_back(*at);
    }
    std::shared_ptr<const TInheritedRoutines> parent = at ? declarations.Classes[*at].Routines : nullptr;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      parent = std::make_shared<const TInheritedRoutines>(std::move(read[*it].first), std::move(parent));
      declarations.Classes[*it].Routines = parent;
      on_chain[*it] = false;
    }
  }
  return declarations;
}

}  // namespace quillon
