#pragma once
// Lines of a unit's text. A unit is saved as it is built, and its lines end
// with CR LF, the last one too.

#include <string>
#include <string_view>

namespace quillon {

inline void EndLine(std::u16string& out) { out.append(u"\r\n"); }

inline void AppendLine(std::u16string& out, std::u16string_view line) {
  out.append(line);
  EndLine(out);
}

}  // namespace quillon
