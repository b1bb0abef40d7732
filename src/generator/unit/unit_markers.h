#pragma once
// The fixed texts of a unit by which ReadUnitDeclarations finds what the
// unit declares. The assembler writes them in the unit's bytes, the reader
// looks for them in the decoded text: one definition holds both forms, so the
// two cannot drift apart.

#include <cstddef>
#include <string_view>

namespace quillon {

// An ASCII text in both forms. ASCII is the same in the code page a unit is
// saved in and in its decoded text; anything else fails to compile.
template <std::size_t N>
struct TUnitMarker {
  char NarrowText[N]{};
  char16_t WideText[N]{};

  consteval TUnitMarker(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
      if (static_cast<unsigned char>(text[i]) >= 0x80) throw "a unit marker is ASCII";
      NarrowText[i] = text[i];
      WideText[i] = static_cast<char16_t>(text[i]);
    }
  }
  constexpr std::string_view Narrow() const { return {NarrowText, N - 1}; }
  constexpr std::u16string_view Wide() const { return {WideText, N - 1}; }
};

// "  [JavaSignature(" + the internal name as a string literal + ")]", the line
// before a class's instance interface.
inline constexpr TUnitMarker kJavaSignatureOpen("  [JavaSignature(");
inline constexpr TUnitMarker kJavaSignatureClose(")]");
// An interface's heading: "  J" + base + kInterfaceIs + "(" + parent + ")".
inline constexpr TUnitMarker kInterfaceHeading("  J");
inline constexpr TUnitMarker kInterfaceIs(" = interface");
// The block of classes declared without members because they come from
// outside the input: this heading (the rest of its line, and the next line,
// say what to do about it), then one kOutsideListed line per class, then an
// empty line and kInterfaceSection.
inline constexpr TUnitMarker kOutsideHeading("// Declared here without members, from outside the input");
inline constexpr TUnitMarker kOutsideListed("//   ");
inline constexpr TUnitMarker kInterfaceSection("interface");

}  // namespace quillon
