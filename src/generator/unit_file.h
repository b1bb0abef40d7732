#pragma once
// Saving a generated unit without ever leaving a half-written file.

#include <string>
#include <string_view>

namespace quillon {

// Writes `bytes` to a new file in the folder of `path` and renames it over
// `path`, so readers see either the earlier file or the complete new one. On
// any failure the temporary file is removed, an earlier file of that name
// stays as it was, and EFCreateError ("Datei "<full path>" kann nicht erstellt
// werden. <reason>") is raised. The folder must exist.
void SaveFileReplacing(const std::u16string& path, std::string_view bytes);

}  // namespace quillon
