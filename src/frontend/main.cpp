/*
 * Sets up the process, the standard streams and the version text, then runs the driver on the
 * command-line arguments and flushes the console before returning the driver's exit status.
 */
#include <string>
#include <vector>

#include "frontend/driver.h"
#include "frontend/standard_streams.h"
#include "generator/unit/unit_writer.h"
#include "platform/process.h"
#include "support/console.h"

int main(int argc, char** argv) {
  quillon::platform::StartProcess();
  quillon::GuardStandardStreams();
  quillon::InitVersionText();
  const std::vector<std::u16string> args = quillon::platform::CommandLineArguments(argc, argv);
  const int status = quillon::RunDriver(args);
  quillon::Console().Flush();
  return status;
}
