#pragma once
// UTF-8 and the program's UTF-16 text, both ways: what the system's byte
// strings (paths, arguments, messages) and the inputs' names are turned into
// and back. No byte is lost: a byte that is not part of valid UTF-8 is kept
// as a lone surrogate and given back as it was.

#include <string>
#include <string_view>

namespace quillon::platform {

// Decodes UTF-8. A byte that is not part of a valid sequence becomes the lone
// surrogate U+DC00 + byte, so that ToNativeBytes gives the original bytes back
// (a path that is not valid UTF-8 still opens).
std::u16string FromUtf8(std::string_view bytes);

// Encodes for display: lone surrogates (including escaped bytes) become U+FFFD.
std::string ToUtf8(std::u16string_view text);
void AppendUtf8(std::string& out, std::u16string_view text);

// Encodes for a POSIX system's byte-string calls (file names): escaped bytes
// come back as the raw bytes they stood for. (Windows takes the UTF-16 text
// itself.)
std::string ToNativeBytes(std::u16string_view text);

}  // namespace quillon::platform
