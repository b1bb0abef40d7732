/*
 * Path handling and folder operations for POSIX file systems. Paths arrive as UTF-16 text and are
 * turned into the system's bytes with ToNativeBytes before each call; names read back from the
 * system are decoded with FromUtf8. FullPath resolves "." and ".." as text, without following
 * links. Failures come back as TSystemError values, and ListFolder reports its error through its
 * out parameter while still returning the entries it gathered.
 */
#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/temporary_names.h"
#include "platform/utf8.h"

namespace quillon::platform {

const char16_t kPathSeparator = u'/';

bool IsPathSeparator(char16_t c) { return c == u'/'; }

bool IsAbsolutePath(std::u16string_view path) { return !path.empty() && path[0] == u'/'; }

std::size_t RootLength(std::u16string_view path) { return IsAbsolutePath(path) ? 1 : 0; }

// A relative path is put after the working folder and then rebuilt segment by segment: with the
// working folder "/home/a", "b/../c/" gives "/home/a/c/". A ".." at the root is dropped, so "/.."
// gives "/".
std::u16string FullPath(std::u16string_view path) {
  std::u16string full;
  if (!IsAbsolutePath(path)) {
    std::string cwd(4096, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr && errno == ERANGE) cwd.resize(cwd.size() * 2);
    cwd.resize(cwd.find('\0'));
    full = FromUtf8(cwd);
    full.push_back(u'/');
  }
  full.append(path);
  std::vector<std::u16string_view> segments;
  std::u16string_view rest(full);
  while (!rest.empty()) {
    const std::size_t slash = rest.find(u'/');
    const std::u16string_view segment = rest.substr(0, slash);
    rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == u".") continue;
    if (segment == u"..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::u16string result;
  for (const auto& segment : segments) {
    result.push_back(u'/');
    result.append(segment);
  }
  if (result.empty()) result.push_back(u'/');
  // A trailing slash of the input is kept, except when the result is the root alone, so "/" never
  // becomes "//".
  if (!path.empty() && path.back() == u'/' && result.size() > 1) result.push_back(u'/');
  return result;
}

TPathKind KindOfPath(std::u16string_view path, bool follow_links) {
  struct stat st {};
  const std::string native = ToNativeBytes(path);
  // Any failed stat, a denied one included, counts as Missing; lstat makes a link itself come out
  // as Other.
  if ((follow_links ? ::stat(native.c_str(), &st) : ::lstat(native.c_str(), &st)) != 0) return TPathKind::Missing;
  if (S_ISDIR(st.st_mode)) return TPathKind::Folder;
  if (S_ISREG(st.st_mode)) return TPathKind::File;
  return TPathKind::Other;
}

TSystemError MakeFolder(std::u16string_view path) {
  // EEXIST counts as success whatever stands at that path.
  if (::mkdir(ToNativeBytes(path).c_str(), 0777) == 0 || errno == EEXIST) return {};
  return TSystemError::Last();
}

void RemoveEmptyFolder(std::u16string_view path) { ::rmdir(ToNativeBytes(path).c_str()); }

// Proves that a file can be made in the folder by making one and removing it again; an empty
// folder means the working one. O_EXCL never opens an existing file: on a clash it tries up to 100
// more names, then reports EEXIST.
TSystemError TryFileIn(std::u16string_view folder) {
  const std::string prefix = (folder.empty() ? std::string(".") : ToNativeBytes(folder)) + "/";
  // Named as the saves name their temporary files: one that a kill leaves
  // behind is removed by a later run like theirs.
  for (int attempt = 0;; ++attempt) {
    const std::string probe = prefix + NextTemporaryFileName();
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 100) continue;
      return TSystemError::Last();
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
  }
}

TSystemError RemoveRegularFile(std::u16string_view path) {
  const std::string native = ToNativeBytes(path);
  struct stat st {};
  if (::lstat(native.c_str(), &st) != 0) return TSystemError::Last();
  if (!S_ISREG(st.st_mode)) return TSystemError::FromCode(EPERM);
  // Should something else take the name meanwhile: unlink removes a link
  // itself, never what it points to, and refuses a folder.
  if (::unlink(native.c_str()) != 0) return TSystemError::Last();
  return {};
}

namespace {

// What a folder entry names, links followed. The entry's own type says it
// without a call where the file system gives one and it is no link: a
// folder of many files is then listed in one pass.
TPathKind KindOfEntry(int folder, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR: return TPathKind::Folder;
    case DT_REG: return TPathKind::File;
    case DT_LNK:
    case DT_UNKNOWN: break;
    default: return TPathKind::Other;
  }
  struct stat st {};
  // fstatat with no flags follows links and is taken relative to the open folder, so a broken link
  // or a failed call gives Other.
  if (::fstatat(folder, entry.d_name, &st, 0) != 0) return TPathKind::Other;
  return S_ISDIR(st.st_mode) ? TPathKind::Folder : S_ISREG(st.st_mode) ? TPathKind::File : TPathKind::Other;
}

}  // namespace

std::vector<TFolderEntry> ListFolder(std::u16string_view path, TSystemError& error) {
  std::vector<TFolderEntry> entries;
  const std::string native = ToNativeBytes(path);
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(native.c_str()), ::closedir);
  if (!folder) {
    error = TSystemError::Last();
    return entries;
  }
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells the two apart; on
    // an error the entries read so far are still returned.
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) {
      if (errno != 0) error = TSystemError::Last();
      return entries;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({FromUtf8(name), KindOfEntry(::dirfd(folder.get()), *entry)});
  }
}

}  // namespace quillon::platform
