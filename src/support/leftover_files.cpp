/*
 * Removes from a folder the regular files whose temporary name carries a process id that is
 * neither this process nor a running one.
 */
#include "support/leftover_files.h"

#include <optional>
#include <string>

#include "platform/folders.h"
#include "platform/process.h"
#include "platform/temporary_names.h"
#include "support/paths.h"

namespace quillon {

std::size_t RemoveLeftoverTemporaryFiles(std::u16string_view folder) {
  const std::u16string where = folder.empty() ? std::u16string(u".") : std::u16string(folder);
  platform::TSystemError ignored;
  std::size_t removed = 0;
  const unsigned long self = platform::ProcessId();
  for (const platform::TFolderEntry& entry : platform::ListFolder(where, ignored)) {
    if (entry.Kind != platform::TPathKind::File) continue;
    const std::optional<unsigned long> process = platform::ProcessOfTemporaryFile(entry.Name);
    if (!process || *process == self || platform::ProcessIsAlive(*process)) continue;
    // A file is counted only when RemoveRegularFile returns false or zero; other results pass
    // silently.
    if (!platform::RemoveRegularFile(CombinePath(where, entry.Name))) ++removed;
  }
  return removed;
}

}  // namespace quillon
