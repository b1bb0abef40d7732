// Bytes of a used unit's file -> TUnitReader for the unit "Lib", fed whole
// and again in parts of sizes the input decides. Nothing may happen but a
// verdict: no crash, no undefined behaviour, no leak, no unbounded time or
// memory. Beyond the sanitizers, every input is checked for what the reader
// promises:
// - the parts give the verdict, the reason and the declarations of the whole;
// - a reason is one line without control characters;
// - what it keeps is no more characters than the input has bytes;
// - a unit it accepts declares Pascal names the writer would give, none twice
//   and none of the bridge, and its uses clause names units; and the writer,
//   given those classes, writes a unit the reader accepts with the same
//   classes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "generator/members/class_pieces.h"
#include "generator/naming/library_names.h"
#include "generator/types/pascal_text.h"
#include "generator/unit/unit_assembler.h"
#include "generator/unit/unit_reader.h"
#include "harness_support.h"
#include "support/codepage.h"
#include "support/text.h"

using quillon::fuzz::Scratch;

namespace {

// What the reader gives of each class but its routines: internal name, base.
std::vector<std::pair<std::u16string, std::u16string>> Pairs(const std::vector<quillon::TDeclaredClass>& classes) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  for (const quillon::TDeclaredClass& declared : classes) pairs.emplace_back(declared.InternalName, declared.Base);
  return pairs;
}


struct TVerdict {
  bool Accepted = false;
  bool UsesRead = false;
  std::u16string Fault;
  quillon::TUnitDeclarations Declarations;

  bool operator==(const TVerdict& other) const {
    return Accepted == other.Accepted && UsesRead == other.UsesRead && Fault == other.Fault &&
           Pairs(Declarations.Classes) == Pairs(other.Declarations.Classes) &&
           Declarations.Outside == other.Declarations.Outside &&
           Declarations.Uses == other.Declarations.Uses;
  }
};

// `bytes` read with parts of the sizes `part` gives in turn.
template <class Part>
TVerdict Read(std::string_view bytes, Part&& part) {
  quillon::TUnitReader reader(u"Lib");
  while (!bytes.empty()) {
    const std::size_t size = std::min(bytes.size(), part());
    reader.Feed(bytes.substr(0, size));
    bytes.remove_prefix(size);
  }
  reader.Finish();
  return {reader.Accepted(), reader.UsesRead(), reader.Fault(), reader.TakeDeclarations()};
}

[[noreturn]] void Fail(const std::string& what) { Scratch::Instance().Fail(what, "fuzz_unit_reader"); }

bool InCodePage(std::u16string_view text) {
  return quillon::AnsiToText(reinterpret_cast<const std::uint8_t*>(quillon::TextToAnsi(text).data()), text.size()) ==
         text;
}

void CheckAccepted(const TVerdict& verdict) {
  const quillon::TUnitDeclarations& read = verdict.Declarations;
  quillon::TFoldedSet bases;
  std::vector<std::u16string> internals;
  for (const quillon::TDeclaredClass& declared : read.Classes) {
    const std::u16string& internal = declared.InternalName;
    const std::u16string& base = declared.Base;
    const std::u16string name = u"J" + base;
    if (base.empty() || !quillon::IsPascalIdentifier(name + u"Class")) Fail("an accepted class name is no identifier");
    for (std::u16string_view taken : quillon::kBridgeNames)
      if (quillon::SameText(name, taken) || quillon::SameText(name + u"Class", taken))
        Fail("an accepted class takes a name of the bridge");
    if (!bases.insert(base).second) Fail("an accepted unit names two classes alike");
    internals.push_back(internal);
  }
  std::sort(internals.begin(), internals.end());
  if (std::adjacent_find(internals.begin(), internals.end()) != internals.end())
    Fail("an accepted unit declares a class twice");
  for (const std::u16string& unit : read.Uses)
    if (!quillon::IsPascalUnitName(unit)) Fail("an accepted uses clause names no unit");

  // Written again: the writer spells a character beyond the code page as "?".
  if (!std::all_of(read.Classes.begin(), read.Classes.end(), [](const auto& c) { return InCodePage(c.InternalName); })) return;
  std::vector<quillon::TClassPieces> pieces;
  for (const quillon::TDeclaredClass& declared : read.Classes) {
    quillon::TClassPieces& piece = pieces.emplace_back();
    piece.InternalName = declared.InternalName;
    piece.SimpleName = declared.Base;
    piece.Uses = {u"AndroidAPI.JNIBridge", u"Androidapi.JNI.JavaTypes"};
  }
  const std::string again =
      quillon::AssembleUnit(u"Lib", pieces, quillon::TUnitLayout::Library, quillon::TGuidPolicy::NameBased);
  const TVerdict reread = Read(again, [] { return std::size_t{4096}; });
  if (!reread.Accepted) Fail("a unit written from accepted classes is refused: " + quillon::ToUtf8(reread.Fault));
  if (Pairs(reread.Declarations.Classes) != Pairs(read.Classes))
    Fail("a unit written from accepted classes reads back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Scratch::Instance().Init("fuzz-unit-reader");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TVerdict whole = Read(bytes, [&] { return size + 1; });
  // Part sizes from 1 to 64, from the input's own bytes in turn.
  std::size_t at = 0;
  const TVerdict parts = Read(bytes, [&] { return std::size_t{1} + static_cast<std::uint8_t>(bytes[at++ % size]) % 64; });
  if (!(parts == whole)) Fail("read in parts, the input gives another verdict");

  if (whole.Accepted != whole.Fault.empty()) Fail("a verdict without a reason, or a reason with acceptance");
  for (char16_t c : whole.Fault)
    if (c < 32) Fail("a reason holds a control character");
  std::size_t kept = 0;
  for (const quillon::TDeclaredClass& declared : whole.Declarations.Classes)
    kept += declared.InternalName.size() + declared.Base.size();
  for (const std::u16string& name : whole.Declarations.Outside) kept += name.size();
  for (const std::u16string& name : whole.Declarations.Uses) kept += name.size();
  if (kept > size) Fail("the reader keeps more characters than the input has bytes");
  if (whole.Accepted) CheckAccepted(whole);
  return 0;
}
