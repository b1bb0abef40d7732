#pragma once
// The three standard streams as the run finds and leaves them.

#include <string>

namespace quillon {

// Called first thing: a standard stream that is closed gets /dev/null in its
// place, so that no file the run opens (an input, a unit being saved) takes
// its number and receives the listing or the error lines. A closed standard
// output is remembered as a failure of standard output.
void GuardStandardStreams();

// Called at the very end, after the last flush: when writing standard output
// failed during the run, writes "quillon: standard output: <reason>" to
// standard error once and answers true (the run then ends with status 1).
// `AWroteOutput` tells whether the run meant to write anything there.
bool StandardOutputFailed(bool AWroteOutput);

// True when standard output and standard error are the same file or
// terminal (2>&1), so a line meant for both is written once.
bool StandardErrorIsStandardOutput();

// True when standard error is a terminal.
bool StandardErrorIsTerminal();

}  // namespace quillon
