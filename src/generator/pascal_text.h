#pragma once
// Object Pascal spellings of values in a generated unit: string literals and
// the right-hand sides of constants.

#include <string>
#include <string_view>

namespace quillon {

// 'text' with every single quote doubled; nothing else changes.
void AppendPascalStringLiteral(std::u16string& out, std::u16string_view text);

// A string constant that compiles whatever it holds: characters below 32 are
// written as character codes outside the quotes ('line1'#10'line2', #9'x'),
// so a line break in a Java string cannot break the unit; '' when empty.
void AppendPascalStringConstant(std::u16string& out, std::u16string_view text);

// A float or double constant: the general format with 15 significant digits
// and the process's decimal separator. Infinities and NaN, which have no
// literal, are written as the expressions 1.0 / 0.0, -1.0 / 0.0 and
// 0.0 / 0.0. A finite value whose 15-digit text lies beyond the largest double
// (Double.MAX_VALUE gives 1.79769313486232E308) is written with 17 digits
// instead, since the shorter text would be read back as infinity.
void AppendPascalFloatConstant(std::u16string& out, double value);

}  // namespace quillon
