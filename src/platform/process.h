#pragma once
// What the program asks of the process it runs in: how it starts, its
// arguments, and facts of its environment.

#include <string>
#include <vector>

namespace quillon::platform {

// Called at the start of main, before anything else: a reader of the
// listing that goes away, or a file-size limit, fails a write instead of
// ending the program without a word.
void StartProcess();

// The command-line arguments after the program's name, as text: from the
// system's wide command line where it has one, decoded from UTF-8 otherwise
// (bytes that are not UTF-8 kept, so such a path still opens).
std::vector<std::u16string> CommandLineArguments(int argc, char** argv);

// This process's number, for names of temporary files.
unsigned long ProcessId();

// Whether a process of that number is running: also one of another user,
// which this process may not signal. Another process may have taken the
// number of one that ended; that one then counts as alive.
bool ProcessIsAlive(unsigned long process);

// The decimal separator of the user's number format (the environment's
// locale); "." when it cannot tell.
char16_t LocaleDecimalSeparator();

}  // namespace quillon::platform
