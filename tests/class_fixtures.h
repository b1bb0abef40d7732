#pragma once
// Well-formed classes that many tests share, made with ClassBuilder.

#include <string>
#include <string_view>

#include "class_builder.h"

namespace quillon::test {

// A public class `internal_name` extending java/lang/Object, no members; as
// the text a zip entry holds.
inline std::string MinimalClass(std::string_view internal_name) {
  const ClassBuilder b(internal_name);
  const ClassBuilder::Bytes_t bytes = b.Bytes();
  return {bytes.begin(), bytes.end()};
}

// A public class Hello with a constructor and, last in its listing, the
// line "Source file: Hello.java".
inline ClassBuilder::Bytes_t HelloClassBytes() {
  ClassBuilder b("Hello");
  b.Method(0x0001, "<init>", "()V").Code();
  b.SourceFile("Hello.java");
  return b.Bytes();
}

}  // namespace quillon::test
