#pragma once
// What the generator takes from a parsed class, read once: its name, its
// members with their descriptors and parameter names, and its constants with
// their values already spelled. The rest of the generator works from this and
// never from the class model, so a library unit can keep thousands of digests
// without the classes they came from.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classfile/class_objects.h"

namespace quillon {

class TJavaFileClass;

struct TClassDigest {
  TClassDigest() = default;
  TClassDigest(TClassDigest&&) = default;
  TClassDigest& operator=(TClassDigest&&) = default;

  // The pool texts the members' views below look at, each kept once, one
  // after another in one block: a damaged class can name one long
  // descriptor from thousands of members, and a unit for a whole input keeps
  // every digest until it is written. Moving the digest keeps the texts
  // where they are.
  std::unique_ptr<char16_t[]> Texts;
  std::size_t TextChars = 0;

  // A local-variable entry that starts at offset 0 ("this" left out): a
  // parameter's source name, found by its slot. Its type is the
  // descriptor's, so the row's own is not kept.
  struct TParameter {
    std::u16string_view Name;
    std::uint16_t Slot = 0;
  };
  struct TMember {
    TFieldTag Tag = tfField;
    std::uint16_t Access = 0;
    std::u16string_view Name;
    std::u16string_view Descriptor;
    bool Deprecated = false;
    // Local-variable entries that start at offset 0, "this" left out, in
    // table order: the method's parameters under their source names.
    std::span<const TParameter> Parameters;
    // The names of a MethodParameters attribute, in parameter order (empty
    // for a parameter without one); empty without the attribute.
    std::span<const std::u16string_view> DeclaredParameterNames;
  };
  // Where the members' parameter spans look: every member's rows, one after
  // another, so that a class's parameters take two heap blocks, not two per
  // method.
  std::vector<TParameter> ParameterRows;
  std::vector<std::u16string_view> DeclaredNames;
  struct TConstant {
    std::u16string Name;   // an identifier
    std::u16string Value;  // as the unit writes it
  };
  std::u16string InternalName;
  std::uint16_t Access = 0;  // the class's own flags
  // The superclass and the implemented (for an interface: extended)
  // interfaces, by internal name; empty where the class file names none.
  std::u16string SuperName;
  std::vector<std::u16string> InterfaceNames;
  // Fields and methods in class-file order; interfaces and synthetic members
  // are left out. Members of every access level are kept: a private one is
  // never written, but its types still enter the uses clause and its name
  // still counts for overload marks.
  std::vector<TMember> Members;
  // Every field with a constant value of its own type (an int, short, char,
  // byte or boolean field holding an Integer, a long a Long, a float a Float,
  // a double a Double, a String field a String) and an identifier for a
  // name, in class-file order, whatever its access. Any other value slot
  // holds nothing a constant could be.
  std::vector<TConstant> Constants;
};

// The digest of a class; std::nullopt for a class that gets no unit
// (module-info, package-info). Constant values are spelled with ".".
// Raises:
//   EArgumentOutOfRangeException  a pool or list index of the class numbers no entry
//   EOutOfMemory                  the class would put more than kMaxUnitChars into a unit
//   Exception                     the class's own entry names no class, or its
//                                 unit name would not be made of identifiers
std::optional<TClassDigest> DigestClass(const TJavaFileClass& AJavaClass);

// Each distinct descriptor of the members `take` accepts, once: a digest
// keeps a text once, so members that share one share its storage, and a
// damaged class can give thousands of members one descriptor of tens of
// thousands of classes.
template <class Take, class Visit>
void ForEachDistinctDescriptor(const TClassDigest& digest, Take&& take, Visit&& visit) {
  // Every text a member looks at starts in the digest's block, each at a
  // place of its own (an empty one has none): a bit per character tells
  // them apart without hashing for every member of every class.
  std::vector<bool> seen(digest.TextChars);
  bool seen_empty = false;
  for (const TClassDigest::TMember& member : digest.Members) {
    if (!take(member)) continue;
    const std::u16string_view descriptor = member.Descriptor;
    if (descriptor.empty()) {
      if (seen_empty) continue;
      seen_empty = true;
    } else {
      const auto at = static_cast<std::size_t>(descriptor.data() - digest.Texts.get());
      if (seen[at]) continue;
      seen[at] = true;
    }
    visit(descriptor);
  }
}

}  // namespace quillon
