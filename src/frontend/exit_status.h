#pragma once
// The exit statuses of a run.

namespace quillon {

enum ExitStatus : int {
  kExitDone = 0,
  // The error line was printed, an option was wrong, or standard output could
  // not be written. Wins over kExitSkipped.
  kExitFailed = 1,
  // Entries of an archive were skipped (each reported); every other unit was written.
  kExitSkipped = 2,
};

}  // namespace quillon
