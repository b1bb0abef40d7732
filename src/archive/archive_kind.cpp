/*
 * Maps a path to the archive kind its extension names, spelled exactly; any other extension, or
 * none, means a class file.
 */
#include "archive/archive_kind.h"

#include "support/paths.h"

namespace quillon {

ArchiveKind ArchiveKindOf(std::u16string_view APath) {
  const std::u16string extension = PathExtension(APath);
  if (extension == u".jar") return ArchiveKind::Jar;
  if (extension == u".aar") return ArchiveKind::Aar;
  if (extension == u".jmod") return ArchiveKind::Jmod;
  return ArchiveKind::None;
}

}  // namespace quillon
