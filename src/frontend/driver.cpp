#include "frontend/driver.h"

#include <new>

#include "classfile/class_file.h"
#include "classfile/listing.h"
#include "frontend/archive_mode.h"
#include "generator/unit_writer.h"
#include "support/errors.h"
#include "support/text.h"

namespace quillon {

int RunDriver(const std::vector<std::u16string>& args) {
  try {
    if (args.empty()) {
      ConsoleWriteLn(kUsageLine);
      return 0;
    }
    if (IsArchiveInput(args[0])) {
      RunArchiveMode(args[0], args.size() > 1 ? args[1] : std::u16string());
      return ArchiveModeSkippedCount() > 0 ? 2 : 0;
    }
    // Class-file mode: the unit goes to the current folder; a second
    // argument is not consulted.
    const TJavaFileClass java_class(args[0]);
    DumpJavaClass(java_class, std::u16string());
    return 0;
  } catch (const Exception& error) {
    ConsoleWriteLn(u"!Error: " + Ascii(error.KindName()) + u": " + error.Message());
  } catch (const std::bad_alloc&) {
    ConsoleWriteLn(std::u16string(u"!Error: EOutOfMemory: ") + kMsgOutOfMemory);
  }
  return 1;
}

}  // namespace quillon
