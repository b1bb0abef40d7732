#pragma once
// The words of Object Pascal that an identifier taken from a class file may
// collide with: a member, parameter or unit-name segment spelled like one of
// them needs "&" in front, or cannot stand at all.

#include <array>
#include <string_view>

namespace quillon {

// Pascal reserved words, then (from "absolute" on) its directive words. A
// member or parameter name equal to one of them, in any letter case, is
// written with "&" in front.
inline constexpr std::array<std::u16string_view, 104> ReservedWords = {
    u"and", u"array", u"as", u"asm", u"begin", u"case", u"class", u"const", u"constructor",
    u"destructor", u"dispinterface", u"div", u"do", u"downto", u"else", u"end", u"except",
    u"exports", u"file", u"finalization", u"finally", u"for", u"function", u"goto", u"if",
    u"implementation", u"in", u"inherited", u"initialization", u"inline", u"interface", u"is",
    u"label", u"library", u"mod", u"nil", u"not", u"object", u"of", u"or", u"out", u"packed",
    u"procedure", u"program", u"property", u"raise", u"record", u"repeat", u"resourcestring",
    u"set", u"shl", u"shr", u"string", u"then", u"threadvar", u"to", u"try", u"type", u"unit",
    u"until", u"uses", u"var", u"while", u"with", u"xor",
    u"absolute", u"abstract", u"assembler", u"automated", u"cdecl", u"contains", u"default",
    u"dispid", u"dynamic", u"export", u"external", u"far", u"forward", u"implements", u"index",
    u"message", u"name", u"near", u"nodefault", u"overload", u"override", u"package", u"pascal",
    u"private", u"protected", u"public", u"published", u"read", u"readonly", u"register",
    u"reintroduce", u"requires", u"resident", u"safecall", u"stdcall", u"stored", u"virtual",
    u"write", u"writeonly"};

bool IsReservedWord(std::u16string_view name);
// One of the reserved words proper, the part of ReservedWords before
// "absolute": the words that cannot stand as a segment of a unit name.
bool IsReservedKeyword(std::u16string_view name);

}  // namespace quillon
