#pragma once
// Helpers shared by the generator tests: parsing built class bytes, running
// in another working folder, splitting a unit into its lines.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "class_builder.h"
#include "classfile/class_file.h"
#include "generator/unit_writer.h"
#include "support/console.h"
#include "support/streams.h"
#include "support/text.h"
#include "test_support.h"

namespace quillon::test {

// Parses the bytes as the archive handler does; the listing is not wanted.
inline std::unique_ptr<TJavaFileClass> ParseClassBytes(std::vector<std::uint8_t> bytes,
                                                      const char* name = "Test.class") {
  TMemoryStream stream(std::move(bytes));
  ScopedConsoleCapture listing;
  return std::make_unique<TJavaFileClass>(stream, Ascii(name));
}

inline std::unique_ptr<TJavaFileClass> ParseClass(const ClassBuilder& builder) {
  return ParseClassBytes(builder.Bytes());
}

// Runs the scope in another working folder.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// The lines of a text whose every line ends with CR LF; the text after the
// last CR LF (empty for a well-formed file) is returned in `rest`.
inline std::vector<std::string> SplitCrLf(const std::string& text, std::string* rest = nullptr) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (rest) *rest = text.substr(start);
  return lines;
}

// The unit of a built class, as UTF-8.
inline std::string UnitOf(const ClassBuilder& b) { return ToUtf8(BuildUnitText(*ParseClass(b)).value().Text); }

// The lines of the uses clause, the member lines of the two interfaces and
// the constant lines of a unit.
struct Sections {
  std::vector<std::string> uses, class_side, instance, constants;
  std::string signature;
};

inline Sections SplitUnit(const std::string& text) {
  Sections s;
  const std::vector<std::string> lines = SplitCrLf(text);
  std::vector<std::string>* target = nullptr;
  bool in_constants = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line == "uses") { target = &s.uses; continue; }
    if (line.ends_with(" = interface(JObjectClass)")) { target = &s.class_side; ++i; continue; }
    if (line.ends_with(" = interface(JObject)")) { target = &s.instance; ++i; continue; }
    if (line.starts_with("  [JavaSignature(")) s.signature = line;
    if (line == "  end;" || (target == &s.uses && line.empty())) target = nullptr;
    if (line == "const") { in_constants = true; continue; }
    if (in_constants && line.empty()) in_constants = false;
    if (target) target->push_back(line);
    if (in_constants) s.constants.push_back(line);
  }
  return s;
}

// The members of com/example/Widget, the class of the complete example unit.
inline void AddWidgetMembers(ClassBuilder& b) {
  b.Field(0x0001, "count", "I");
  b.Field(0x0019, "MAX", "I").ConstantValue(b.Integer(10));
  b.Method(0x0001, "<init>", "(Landroid/content/Context;)V")
      .Code({{"this", "Lcom/example/Widget;"}, {"ctx", "Landroid/content/Context;"}});
  b.Method(0x0001, "getLabel", "(I)Ljava/lang/String;").Code();
  b.Method(0x0009, "create", "()Lcom/example/Widget;").Code();
  b.Method(0x0001, "show", "(I)V").Code();
  b.Method(0x0001, "show", "(Ljava/lang/String;)V").Code();
}

}  // namespace quillon::test
