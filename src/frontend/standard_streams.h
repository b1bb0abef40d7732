#pragma once
// The three standard streams as the run finds and leaves them.

#include <string>

namespace quillon {

// Called first thing: a standard stream that is closed gets the null device in its
// place, so that no file the run opens (an input, a unit being saved) takes
// its number and receives the listing or the error lines. A closed standard
// output is remembered as a failure of standard output.
void GuardStandardStreams();

// Called at the very end, after the last flush: true when writing standard
// output failed during the run (the run then ends with status 1). The console
// has told "quillon: standard output: <reason>" on standard error when the
// failure happened; a standard output that was closed from the start is told
// here, when the run meant to write anything there (`AWroteOutput`).
bool StandardOutputFailed(bool AWroteOutput);

// True when standard output and standard error are the same file or
// terminal (2>&1), so a line meant for both is written once.
bool StandardErrorIsStandardOutput();

// True when standard error is a terminal.
bool StandardErrorIsTerminal();

}  // namespace quillon
