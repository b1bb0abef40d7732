#include "platform/file_names.h"

namespace quillon::platform {

bool FileNamesIgnoreCase() { return false; }

std::u16string FileNameKey(std::u16string_view name) { return std::u16string(name); }

// A name of the program's own making (a unit's) holds no "/" and no NUL, the
// only bytes these file systems refuse.
std::u16string FileNameProblem(std::u16string_view) { return {}; }

}  // namespace quillon::platform
