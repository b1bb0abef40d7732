#pragma once
// Lines of a unit's text. A unit is built in the bytes it is saved in (the
// ANSI code page, see support/codepage.h), and its lines end with CR LF, the
// last one too.

#include <string>
#include <string_view>

namespace quillon {

inline void EndLine(std::string& out) { out.append("\r\n"); }

// A line of ASCII text.
inline void AppendLine(std::string& out, std::string_view line) {
  out.append(line);
  EndLine(out);
}

}  // namespace quillon
