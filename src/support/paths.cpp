/*
 * Path helpers over UTF-16 views. Argument checks reject control characters, the double quote,
 * "<", ">" and "|", and splitting works from the last separator the platform recognises;
 * PathExtension is the exception and stops only at "/" or "\". ForceDirectories recurses to the
 * topmost missing parent and then makes each folder on the way back down. MissingFolders walks the
 * same chain upward without making anything. MakeWritableFolder runs ForceDirectories and then a
 * trial file.
 */
#include "support/paths.h"

#include <algorithm>

#include "platform/folders.h"
#include "support/errors.h"
#include "support/text.h"

namespace quillon {

namespace {

// The folder part of a path ends at its last separator; a root keeps its
// own ("/", "C:\").
std::u16string_view FolderPart(std::u16string_view path, std::size_t separator) {
  // The max keeps the cut from falling inside the root, so a separator at 0 in "/a" still leaves
  // the root's own length.
  return path.substr(0, std::max(separator, platform::RootLength(path)));
}

std::size_t LastSeparator(std::u16string_view path) {
  // Counting down with `i-- > 0` visits index 0 without unsigned wrap; an empty path yields npos.
  for (std::size_t i = path.size(); i-- > 0;)
    if (platform::IsPathSeparator(path[i])) return i;
  return std::u16string_view::npos;
}

// Whether the path names a root or nothing: where making folders stops.
bool IsRootOrEmpty(std::u16string_view path) {
  if (path.empty() || path == u".") return true;
  return platform::RootLength(path) == path.size();
}

std::u16string_view WithoutTrailingSeparators(std::u16string_view path) {
  // The size and root checks keep a lone separator or a root such as "C:\" whole, while "a/b//"
  // becomes "a/b".
  while (path.size() > 1 && platform::IsPathSeparator(path.back()) &&
         !IsRootOrEmpty(path))
    path.remove_suffix(1);
  return path;
}

}  // namespace

bool HasInvalidPathChars(std::u16string_view path) {
  for (char16_t c : path)
    if (c < 32 || c == u'"' || c == u'<' || c == u'>' || c == u'|') return true;
  return false;
}

std::u16string PathExtension(std::u16string_view path) {
  if (HasInvalidPathChars(path)) throw EArgumentException(kMsgInvalidCharsInFileName);
  // The scan ends at a separator, so "x.tar.gz" gives ".gz" and "a.b/c" gives empty.
  for (size_t i = path.size(); i-- > 0;) {
    const char16_t c = path[i];
    if (c == u'.') return std::u16string(path.substr(i));
    if (c == u'/' || c == u'\\') break;
  }
  return {};
}

std::u16string ExpandFileName(std::u16string_view path) { return platform::FullPath(path); }

std::u16string CombinePath(std::u16string_view folder, std::u16string_view name) {
  if (HasInvalidPathChars(folder) || HasInvalidPathChars(name))
    throw EArgumentException(kMsgInvalidCharsInPath);
  if (folder.empty()) return std::u16string(name);
  // An absolute name replaces the folder instead of being appended to it.
  if (platform::IsAbsolutePath(name)) return std::u16string(name);
  std::u16string result(folder);
  // The folder is non-empty here, so back() is valid; an existing trailing "/" or "\" is reused
  // rather than doubled.
  if (result.back() != u'/' && result.back() != u'\\') result.push_back(platform::kPathSeparator);
  result.append(name);
  return result;
}

std::u16string ExtractFileDir(std::u16string_view path) {
  if (HasInvalidPathChars(path)) throw EArgumentException(kMsgInvalidCharsInFileName);
  const std::size_t separator = LastSeparator(path);
  if (separator == std::u16string_view::npos) return {};
  return std::u16string(FolderPart(path, separator));
}

platform::TSystemError ForceDirectories(std::u16string_view folder) {
  if (folder.empty()) return {};
  folder = WithoutTrailingSeparators(folder);
  // An existing non-folder fails at once; only a missing path goes on to be made.
  switch (platform::KindOfPath(folder)) {
    case platform::TPathKind::Folder: return {};
    case platform::TPathKind::Missing: break;
    default: return platform::TSystemError::NotAFolder();
  }
  // For "a/b/c" the parents are made first: "a", "a/b", then "a/b/c". Recursion stops at a leading
  // separator or a root parent, and a parent's error is returned before this folder is tried.
  if (const std::size_t separator = LastSeparator(folder);
      separator != std::u16string_view::npos && separator > 0 && !IsRootOrEmpty(folder.substr(0, separator))) {
    if (platform::TSystemError error = ForceDirectories(folder.substr(0, separator))) return error;
  }
  return platform::MakeFolder(folder);
}

platform::TSystemError MakeWritableFolder(std::u16string_view folder) {
  if (platform::TSystemError error = ForceDirectories(folder)) return error;
  return platform::TryFileIn(folder);
}

std::vector<std::u16string> MissingFolders(std::u16string_view folder) {
  std::vector<std::u16string> missing;
  std::u16string_view path = folder;
  for (;;) {
    path = WithoutTrailingSeparators(path);
    if (IsRootOrEmpty(path)) return missing;
    // Stops at the first part that is not missing, so with only "a" present "a/b/c" gives
    // {"a/b/c", "a/b"}.
    if (platform::KindOfPath(path, false) != platform::TPathKind::Missing) return missing;
    missing.emplace_back(path);
    const std::size_t separator = LastSeparator(path);
    if (separator == std::u16string_view::npos) return missing;
    path = FolderPart(path, separator);
  }
}

void RemoveEmptyFolder(std::u16string_view folder) { platform::RemoveEmptyFolder(folder); }

}  // namespace quillon
