// Class-file bytes -> TJavaFileClass from a memory stream -> DumpJavaClass
// into the scratch folder, the listing dropped. Any input may be refused with
// one of the program's own errors; nothing else may happen: no crash, no
// undefined behaviour, no leak, no unbounded time or memory, no file outside
// the output folder and no half-written file.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "classfile/class_file.h"
#include "frontend/archive_mode.h"
#include "generator/unit/unit_writer.h"
#include "harness_support.h"
#include "support/errors.h"
#include "support/streams.h"
#include "support/text_sink.h"

using quillon::fuzz::Scratch;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Scratch::Instance().Init("fuzz-class");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch& scratch = Scratch::Instance();
  std::size_t units = 0;
  try {
    quillon::TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    quillon::NullSink listing;
    const quillon::TJavaFileClass java_class(stream, u"Fuzz.class", listing);
    // module-info and package-info give no unit.
    units = quillon::DumpJavaClass(java_class, scratch.OutputFolder()) ? 1 : 0;
  } catch (const quillon::Exception&) {
    // A refused input: the driver prints it as the error line.
  } catch (const std::bad_alloc&) {
    // The driver reports this too; with the sanitizers it cannot happen
    // quietly (a huge allocation aborts first).
  }
  // A written unit is exactly one file; a refused class leaves none.
  scratch.CheckAndClearOutput(units, units, size);
  return 0;
}
