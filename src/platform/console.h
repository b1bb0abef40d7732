#pragma once
// The standard streams as bytes: written whole, told apart, guarded.

#include <cstddef>
#include <vector>

#include "platform/system_error.h"

namespace quillon::platform {

enum class TStandardStream { Output, Error };

// Called first thing: a standard stream that is closed gets the null device
// in its place, so that no file the run opens takes its place and receives
// the listing or the error lines. The error for a closed standard output,
// none otherwise. The listing's bytes go out as they are (no line ends
// translated).
TSystemError GuardStandardStreams();

bool IsTerminal(TStandardStream stream);
// True when standard output and standard error are the same file or
// terminal (2>&1).
bool StandardErrorIsStandardOutput();

// Writes all the bytes, going on after partial writes and interruptions.
TSystemError WriteAll(TStandardStream stream, const char* data, std::size_t size);

struct TBytePart {
  const char* Data;
  std::size_t Size;
};
// Writes the parts in order, as few calls as the system allows; `parts` is
// used up.
TSystemError WriteAllParts(TStandardStream stream, std::vector<TBytePart>& parts);

}  // namespace quillon::platform
