/*
 * Windows side of the path and folder calls: finding the root of a path, telling what a path
 * names, making and removing folders and files, checking that a folder takes new files, and
 * listing a folder. Each path handed to a system call first goes through win32::ApiPath, or
 * ApiPathOfFull for one made full already, so a long path works as a short one does. A reparse
 * point counts as a link only by its symbolic-link or junction tag, and a link is followed by
 * opening it with backup semantics, which opens folders as well as files.
 */
#include "platform/folders.h"

#include <windows.h>

#include <atomic>
#include <memory>

#include "platform/process.h"
#include "platform/win32/api_path.h"

namespace quillon::platform {

const char16_t kPathSeparator = u'\\';

bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

namespace {

bool IsDriveLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The end of the part of `path` that starts at `from` (the next separator or
// the end).
std::size_t PartEnd(std::u16string_view path, std::size_t from) {
  while (from < path.size() && !IsPathSeparator(path[from])) ++from;
  return from;
}

TPathKind KindOfAttributes(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TPathKind::Folder : TPathKind::File;
}

// What a link (a symbolic link, a junction) leads to; Missing when it leads
// nowhere.
TPathKind KindOfTarget(const std::wstring& api_path) {
  // Backup semantics: folders open too; no access asked, none needed.
  const HANDLE handle = ::CreateFileW(api_path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return TPathKind::Missing;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  return known ? KindOfAttributes(info.dwFileAttributes) : TPathKind::Missing;
}

// Whether the reparse point at the path is a link (rather than, say, a file
// kept in the cloud, which is a file all the same).
bool IsLink(const std::wstring& api_path) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(api_path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  // For a reparse point, the search data's dwReserved0 holds its reparse tag.
  return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

}  // namespace

// The length of the root that the rest of the path hangs from. Examples: "C:\a" gives 3, "C:a"
// gives 2, "\\?\C:\a" gives 7, "\\.\pipe\x" gives 9, and "\\srv\sh\a" gives 8: the server part
// ends at 5, the share part at 7, and the separator after it is counted.
std::size_t RootLength(std::u16string_view path) {
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':')
    return path.size() >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    // "\\?\C:\", "\\?\UNC\server\share\", "\\.\device\", "\\server\share\".
    std::size_t at = 2;
    if (path.size() >= 4 && (path[2] == u'?' || path[2] == u'.') && IsPathSeparator(path[3])) {
      at = 4;
      const std::u16string_view rest = path.substr(4);
      if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == u':')
        return rest.size() >= 3 && IsPathSeparator(rest[2]) ? 7 : 6;
      if (rest.size() >= 3 && (rest[0] == u'U' || rest[0] == u'u') && (rest[1] == u'N' || rest[1] == u'n') &&
          (rest[2] == u'C' || rest[2] == u'c') && (rest.size() == 3 || IsPathSeparator(rest[3]))) {
        at = 8;
      } else {
        const std::size_t device = PartEnd(path, 4);
        return device < path.size() ? device + 1 : device;
      }
    }
    const std::size_t server = PartEnd(path, at);
    // A server with no share part: the whole path is the root.
    if (server >= path.size()) return path.size();
    const std::size_t share = PartEnd(path, server + 1);
    return share < path.size() ? share + 1 : share;
  }
  // "\folder": the root of the current drive.
  if (!path.empty() && IsPathSeparator(path[0])) return 1;
  return 0;
}

// A root of 2 is relative only for a drive ("C:"); a bare "\\" also gives 2 but is absolute, hence
// the check of path[1].
bool IsAbsolutePath(std::u16string_view path) {
  const std::size_t root = RootLength(path);
  if (root == 0) return false;
  // "C:folder" and "\folder" depend on the current folder of a drive and on
  // the current drive.
  if (root == 1 || (root == 2 && path[1] == u':')) return false;
  return true;
}

std::u16string FullPath(std::u16string_view path) { return win32::Narrow16(win32::FullWidePath(path)); }

// Without following, a link is Other, while a reparse point that is not a link (a file kept in the
// cloud) counts by its attributes.
TPathKind KindOfPath(std::u16string_view path, bool follow_links) {
  const std::wstring api_path = win32::ApiPath(path);
  const DWORD attributes = ::GetFileAttributesW(api_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return TPathKind::Missing;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return KindOfAttributes(attributes);
  if (follow_links) return KindOfTarget(api_path);
  return IsLink(api_path) ? TPathKind::Other : KindOfAttributes(attributes);
}

TSystemError MakeFolder(std::u16string_view path) {
  const std::wstring api_path = win32::ApiPath(path);
  // ERROR_ALREADY_EXISTS comes for any entry of that name, a file included, and is taken as
  // success.
  if (::CreateDirectoryW(api_path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS) return {};
  return TSystemError::Last();
}

// Any failure is ignored: a folder with entries, or one that is missing, stays as it is.
void RemoveEmptyFolder(std::u16string_view path) { ::RemoveDirectoryW(win32::ApiPath(path).c_str()); }

TSystemError RemoveRegularFile(std::u16string_view path) {
  const std::wstring api_path = win32::ApiPath(path);
  // The attributes are read before deleting, so that a folder, link or device gets ACCESS_DENIED
  // rather than being removed.
  const DWORD attributes = ::GetFileAttributesW(api_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return TSystemError::Last();
  // A folder, a link (a reparse point) or a device is left alone.
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
    return TSystemError::FromCode(ERROR_ACCESS_DENIED);
  if (!::DeleteFileW(api_path.c_str())) return TSystemError::Last();
  return {};
}

// Proves that the folder takes new files by making one that is deleted on close; an empty folder
// means the current one.
TSystemError TryFileIn(std::u16string_view folder) {
  static std::atomic<unsigned> counter{0};
  std::u16string probe(folder.empty() ? u"." : folder);
  if (!IsPathSeparator(probe.back())) probe.push_back(u'\\');
  for (int attempt = 0;; ++attempt) {
    // The process id and a shared counter keep names apart between processes and threads; a name
    // that exists already is tried again with the next number, up to 100 times.
    const std::wstring name = L".quillon-probe-" + std::to_wstring(ProcessId()) + L"-" + std::to_wstring(++counter);
    const std::wstring api_path = win32::ApiPath(probe + win32::Narrow16(name));
    // Gone again when it is closed.
    const HANDLE handle = ::CreateFileW(api_path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle);
      return {};
    }
    if (::GetLastError() != ERROR_FILE_EXISTS || attempt >= 100) return TSystemError::Last();
  }
}

std::vector<TFolderEntry> ListFolder(std::u16string_view path, TSystemError& error) {
  std::vector<TFolderEntry> entries;
  std::wstring folder = win32::ApiPath(path);
  // The search pattern is the folder plus "*", so a separator must end it.
  if (folder.back() != L'\\') folder.push_back(L'\\');
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    // A folder without a single entry (a drive's root can be one).
    if (::GetLastError() != ERROR_FILE_NOT_FOUND) error = TSystemError::Last();
    return entries;
  }
  // Closes the search on every return from here.
  const std::unique_ptr<void, BOOL (*)(HANDLE)> closing(search, ::FindClose);
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    TPathKind kind = KindOfAttributes(found.dwFileAttributes);
    // A link's kind is what it leads to, and Other when it leads nowhere; other reparse points
    // count by their attributes.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)) {
      kind = KindOfTarget(win32::ApiPathOfFull(folder + std::wstring(name)));
      if (kind == TPathKind::Missing) kind = TPathKind::Other;
    }
    entries.push_back({win32::Narrow16(name), kind});
  } while (::FindNextFileW(search, &found));
  // A search that stops for another reason than the end of the list sets the error, and the
  // entries found so far are still returned.
  if (::GetLastError() != ERROR_NO_MORE_FILES) error = TSystemError::Last();
  return entries;
}

}  // namespace quillon::platform
