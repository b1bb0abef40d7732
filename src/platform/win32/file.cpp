#include "platform/file.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/win32/api_path.h"

namespace quillon::platform {

namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// ERROR_DIRECTORY_NOT_SUPPORTED, which mingw's headers do not name yet.
constexpr int kErrorDirectoryNotSupported = 336;

// ReadFile takes a 32-bit count.
constexpr std::size_t kMostPerRead = 1u << 30;

}  // namespace

TFile::~TFile() { Close(); }

TFile::TFile(TFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_), regular_(other.regular_) {}

TFile& TFile::operator=(TFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    size_ = other.size_;
    regular_ = other.regular_;
  }
  return *this;
}

TFile TFile::OpenForReading(std::u16string_view path, TSystemError& error) {
  TFile file;
  const std::wstring api_path = win32::ApiPath(path);
  // Others may read, write, rename and delete the file meanwhile, as on
  // POSIX systems.
  const HANDLE handle = ::CreateFileW(api_path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = TSystemError::Last();
    // A folder cannot be opened as a file; the system says "access denied",
    // which would send the user looking at permissions.
    if (error.Code() == ERROR_ACCESS_DENIED) {
      const DWORD attributes = ::GetFileAttributesW(api_path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        error = TSystemError::FromCode(kErrorDirectoryNotSupported);
    }
    return file;
  }
  file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK: {
      LARGE_INTEGER size{};
      if (!::GetFileSizeEx(handle, &size)) {
        error = TSystemError::Last();
        file.Close();
        return file;
      }
      file.size_ = size.QuadPart;
      file.regular_ = true;
      break;
    }
    default:
      // A pipe, the console, a device: read from start to end.
      file.size_ = 0;
      file.regular_ = false;
      break;
  }
  return file;
}

TFile TFile::OpenWithoutWaiting(std::u16string_view path, TSystemError& error) {
  TFile file;
  const std::wstring api_path = win32::ApiPath(path);
  // A folder opens too (backup semantics), to be told apart below; opening
  // never waits here, a named pipe's server or a device's line aside.
  const HANDLE handle = ::CreateFileW(api_path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = TSystemError::Last();
    return file;
  }
  file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  BY_HANDLE_FILE_INFORMATION information{};
  // Regular: a file on a disk that is no folder (a device's name such as
  // CON.pas gives no disk file).
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size)) {
      error = TSystemError::Last();
      file.Close();
      return file;
    }
    file.size_ = size.QuadPart;
    file.regular_ = true;
  }
  return file;
}

bool TFile::IsOpen() const { return handle_ != -1; }

std::int64_t TFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count, TSystemError& error) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  DWORD got = 0;
  if (::ReadFile(Handle(handle_), buffer, static_cast<DWORD>(std::min(count, kMostPerRead)), &got, &at)) return got;
  // A read at or past the end of a file fails so with an offset.
  if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
  error = TSystemError::Last();
  return -1;
}

std::int64_t TFile::ReadNext(void* buffer, std::size_t count, TSystemError& error) {
  DWORD got = 0;
  if (::ReadFile(Handle(handle_), buffer, static_cast<DWORD>(std::min(count, kMostPerRead)), &got, nullptr))
    return got;
  // The writing end of a pipe was closed: the end of the input.
  const DWORD code = ::GetLastError();
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
  error = TSystemError::FromCode(static_cast<int>(code));
  return -1;
}

void TFile::Close() {
  if (handle_ != -1) ::CloseHandle(Handle(std::exchange(handle_, -1)));
}

}  // namespace quillon::platform
