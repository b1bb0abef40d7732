#pragma once
// The writers every listing line goes through.

#include <string>
#include <string_view>

namespace quillon {

// Every character below 32 becomes "#" + its decimal code (tab "#9", NUL "#0").
std::u16string EscapeControlChars(std::u16string_view text);

// Writes the escaped text without a line end; the next write continues the line.
void ConsoleWrite(std::u16string_view text);
// Writes the escaped text and a line end.
void ConsoleWriteLn(std::u16string_view text = {});

}  // namespace quillon
