#include "frontend/standard_streams.h"

#include "platform/console.h"
#include "support/console.h"
#include "support/text.h"

namespace quillon {

namespace {
platform::TSystemError g_closed_output_error;
}

void GuardStandardStreams() { g_closed_output_error = platform::GuardStandardStreams(); }

bool StandardOutputFailed(bool AWroteOutput) {
  // A failed write is reported by the console itself, when it happens.
  if (Console().Failed()) return true;
  // A closed standard output was replaced by the null device at start-up, so
  // the console's writes went through: told here instead.
  if (!AWroteOutput || !g_closed_output_error) return false;
  ErrorLine(u"quillon: standard output: " + g_closed_output_error.Message());
  return true;
}

bool StandardErrorIsStandardOutput() { return platform::StandardErrorIsStandardOutput(); }

bool StandardErrorIsTerminal() { return platform::IsTerminal(platform::TStandardStream::Error); }

}  // namespace quillon
