#pragma once
// Lines of a unit's text. A unit is built in the bytes it is saved in (the
// ANSI code page, see support/codepage.h), and its lines end with CR LF, the
// last one too.

#include <string>
#include <string_view>

#include "support/codepage.h"

namespace quillon {

inline void EndLine(std::string& out) { out.append("\r\n"); }

// A line of ASCII text.
inline void AppendLine(std::string& out, std::string_view line) {
  out.append(line);
  EndLine(out);
}

// Text taken from a class or made from its names, in the unit's code page.
inline void AppendText(std::string& out, std::u16string_view text) { AppendTextToAnsi(out, text); }

}  // namespace quillon
