#pragma once
// Temporary files that runs killed outright (SIGKILL, a power cut) left in a
// folder: a save's new file not yet in place, or an earlier file it replaced
// and had yet to remove. No handler of theirs ran; a later run into the
// folder removes them.

#include <cstddef>
#include <string_view>

namespace quillon {

// Removes from the folder (empty: the current one) the regular files named
// as the program names its temporary files whose process is no longer
// running; the files of this process, of a running one, and anything that
// only has such a name (a link, a folder) stay. Returns how many went; a
// file that cannot be removed is left without a word.
std::size_t RemoveLeftoverTemporaryFiles(std::u16string_view folder);

}  // namespace quillon
