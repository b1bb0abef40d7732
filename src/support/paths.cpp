#include "support/paths.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/errors.h"
#include "support/text.h"

namespace quillon {

bool HasInvalidPathChars(std::u16string_view path) {
  for (char16_t c : path)
    if (c < 32 || c == u'"' || c == u'<' || c == u'>' || c == u'|') return true;
  return false;
}

std::u16string PathExtension(std::u16string_view path) {
  if (HasInvalidPathChars(path)) throw EArgumentException(kMsgInvalidCharsInFileName);
  for (size_t i = path.size(); i-- > 0;) {
    const char16_t c = path[i];
    if (c == u'.') return std::u16string(path.substr(i));
    if (c == u'/' || c == u'\\') break;
  }
  return {};
}

std::u16string ExpandFileName(std::u16string_view path) {
  std::u16string full;
  if (path.empty() || path[0] != u'/') {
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
    const size_t slash = rest.find(u'/');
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
  if (!path.empty() && path.back() == u'/' && result.size() > 1) result.push_back(u'/');
  return result;
}

std::u16string CombinePath(std::u16string_view folder, std::u16string_view name) {
  if (HasInvalidPathChars(folder) || HasInvalidPathChars(name))
    throw EArgumentException(kMsgInvalidCharsInPath);
  if (folder.empty()) return std::u16string(name);
  if (!name.empty() && name[0] == u'/') return std::u16string(name);
  std::u16string result(folder);
  if (result.back() != u'/' && result.back() != u'\\') result.push_back(u'/');
  result.append(name);
  return result;
}

std::u16string ExtractFileDir(std::u16string_view path) {
  if (HasInvalidPathChars(path)) throw EArgumentException(kMsgInvalidCharsInFileName);
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string_view::npos) return {};
  if (slash == 0) return u"/";
  return std::u16string(path.substr(0, slash));
}

bool ForceDirectories(std::u16string_view folder) {
  if (folder.empty()) return true;
  std::string native = ToNativeBytes(folder);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  struct stat st {};
  if (::stat(native.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  const size_t slash = native.rfind('/');
  if (slash != std::string::npos && slash > 0 &&
      !ForceDirectories(FromUtf8(std::string_view(native).substr(0, slash))))
    return false;
  return ::mkdir(native.c_str(), 0777) == 0 || errno == EEXIST;
}

int MakeWritableFolder(std::u16string_view folder) {
  if (!ForceDirectories(folder)) return errno;
  std::string probe = folder.empty() ? std::string(".") : ToNativeBytes(folder);
  probe.append("/.quillon-probe-XXXXXX");
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return errno;
  ::close(fd);
  ::unlink(probe.c_str());
  return 0;
}

std::vector<std::u16string> MissingFolders(std::u16string_view folder) {
  std::vector<std::u16string> missing;
  std::u16string path(folder);
  for (;;) {
    while (path.size() > 1 && path.back() == u'/') path.pop_back();
    if (path.empty() || path == u"." || path == u"/") return missing;
    struct stat st {};
    if (::lstat(ToNativeBytes(path).c_str(), &st) == 0) return missing;
    missing.push_back(path);
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos) return missing;
    path.resize(slash == 0 ? 1 : slash);
  }
}

void RemoveEmptyFolder(std::u16string_view folder) { ::rmdir(ToNativeBytes(folder).c_str()); }

}  // namespace quillon
