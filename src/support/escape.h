#pragma once
// How control characters are shown where they could break a line or a
// comment: "#" + the decimal code (tab "#9", NUL "#0"), as the listing and
// the comments of units write them.

#include <string>
#include <string_view>

namespace quillon {

// Every character below 32 becomes "#" + its decimal code.
std::u16string EscapeControlChars(std::u16string_view text);
void AppendEscapedControlChars(std::u16string& out, std::u16string_view text);

}  // namespace quillon
