#pragma once
// The kinds of archive the walker reads, told apart by the input's extension.

#include <string_view>

namespace quillon {

enum class ArchiveKind {
  None,  // not an archive: a class file
  Jar,   // ".jar": a zip archive of classes
  Aar,   // ".aar": an Android library; its classes are in nested jars
  Jmod,  // ".jmod": a 4-byte header, then a zip archive with classes under "classes/"
};

// The kind named by the path extension of `APath`, compared exactly
// (case-sensitive: ".JAR" is no archive). Raises EArgumentException
// ("Ungültige Zeichen im Dateinamen") for a path with invalid characters.
ArchiveKind ArchiveKindOf(std::u16string_view APath);

}  // namespace quillon
