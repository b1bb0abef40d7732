#pragma once
// The command-line driver: options, usage line, class-file mode, archive
// mode, and the one error line for whatever error reaches it.

#include <string>
#include <vector>

namespace quillon {

// Runs one conversion for the arguments (program name excluded) and returns
// the exit status: 0; 1 after the error line, a bad option, or when writing
// standard output failed; 2 when archive entries were skipped (1 wins over 2).
int RunDriver(const std::vector<std::u16string>& args);

}  // namespace quillon
