#pragma once
// Object Pascal spellings of what a generated unit takes from a class file:
// identifiers, unit names, comment text, string literals and the right-hand
// sides of constants. A class file is untrusted input and a unit is code that
// a compiler runs, so every such text goes through the function for the place
// it lands; nothing is pasted in as it stands.

#include <string>
#include <string_view>

namespace quillon {

// The longest identifier Object Pascal compilers take, and the longest text
// of a unit file's name.
inline constexpr std::size_t kMaxPascalName = 255;

// A letter or "_" first, then letters, digits or "_", at most kMaxPascalName
// of them. Letters beyond ASCII count only where Windows-1252, the code page
// units are saved in, can write them: any other character would reach the
// file as "?".
bool IsPascalIdentifier(std::u16string_view name);

// A type as the type mapping spells it: an identifier, nested in
// TJavaArray<...> once per dimension; the identifier may be qualified with a
// unit name (reserved words of it "&"-escaped).
bool IsPascalTypeName(std::u16string_view type);

// A dotted unit name whose every segment is an identifier (reserved words
// count: AppendPascalUnitName escapes them).
bool IsPascalUnitName(std::u16string_view unit);

// The unit name with every segment that is a reserved word proper
// (IsReservedKeyword) written with "&" in front (org.example.&record.Foo), as
// "unit" and "uses" lines need it.
void AppendPascalUnitName(std::u16string& out, std::u16string_view unit);

// The functions below that write to a byte string write in the bytes a unit
// is saved in (the ANSI code page), the same text their UTF-16 forms give.
void AppendPascalUnitName(std::string& out, std::u16string_view unit);

// Text inside a "//" comment: control characters as "#" + decimal code, as
// the listing writes them, so that no line break ends the comment.
void AppendPascalCommentText(std::u16string& out, std::u16string_view text);
void AppendPascalCommentText(std::string& out, std::u16string_view text);

// A string literal (a constant's value, the JavaSignature name) that
// compiles whatever it holds: characters below 32 are
// written as character codes outside the quotes ('line1'#10'line2', #9'x'),
// so a line break in a Java string cannot break the unit; '' when empty.
void AppendPascalStringConstant(std::u16string& out, std::u16string_view text);
void AppendPascalStringConstant(std::string& out, std::u16string_view text);

// A float or double constant: the general format with 15 significant digits
// and "." before the fraction, as Pascal reads it. Infinities and NaN, which have no
// literal, are written as the expressions 1.0 / 0.0, -1.0 / 0.0 and
// 0.0 / 0.0. A finite value whose 15-digit text lies beyond the largest double
// (Double.MAX_VALUE gives 1.79769313486232E308) is written with 17 digits
// instead, since the shorter text would be read back as infinity.
void AppendPascalFloatConstant(std::u16string& out, double value);

}  // namespace quillon
