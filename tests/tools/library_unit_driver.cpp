// Test-only driver of the one-unit mode until the command line offers it:
//   quillon_library_unit NAME OUTFILE [UNIT=ARCHIVE]... INPUT
// INPUT is a JAR archive (or a class file); each UNIT=ARCHIVE says that the
// classes of ARCHIVE live in the unit UNIT. Prints the time taken and the
// unit's size on standard error; the listing is dropped.

#include <chrono>
#include <cstdio>
#include <string>

#include "archive/jar_file.h"
#include "classfile/class_file.h"
#include "generator/library_unit.h"
#include "support/safe_save.h"
#include "support/codepage.h"
#include "support/console.h"
#include "support/errors.h"
#include "support/paths.h"
#include "support/streams.h"
#include "support/text.h"

using namespace quillon;

namespace {

// Adds every class of the input; failures of single classes are reported.
void AddInput(TLibraryUnit& unit, const std::u16string& input) {
  if (EndsWith(input, u".class")) {
    unit.Add(TJavaFileClass(input));
    return;
  }
  TJavaJarFile jar(input);
  jar.SetOnProcessFile([&](TJavaJarFile*, TStream& stream, const std::u16string& name) {
    stream.SetPosition(0);
    unit.Add(TJavaFileClass(stream, name));
  });
  jar.SetOnEntryFailure([](const std::u16string& entry, const Exception& error) {
    std::fprintf(stderr, "skipped %s: %s\n", ToUtf8(entry).c_str(), error.what());
  });
  jar.Process();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: quillon_library_unit NAME OUTFILE [UNIT=ARCHIVE]... INPUT\n");
    return 64;
  }
  Console().Discard(true);
  const auto start = std::chrono::steady_clock::now();
  try {
    TLibraryUnit unit(FromUtf8(argv[1]));
    for (int i = 3; i + 1 < argc; ++i) {
      const std::string pair = argv[i];
      const std::size_t equals = pair.find('=');
      TLibraryUnit other(FromUtf8(pair.substr(0, equals)));
      AddInput(other, FromUtf8(pair.substr(equals + 1)));
      unit.UseUnit(FromUtf8(pair.substr(0, equals)), other.Names());
    }
    AddInput(unit, FromUtf8(argv[argc - 1]));
    const std::u16string text = unit.BuildText();
    SaveFileReplacing(FromUtf8(argv[2]), TextToAnsi(text));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%s: %zu characters in %.2f s\n", argv[2], text.size(), seconds);
  } catch (const Exception& error) {
    std::fprintf(stderr, "%s: %s\n", error.KindName(), error.what());
    return 1;
  }
  return 0;
}
