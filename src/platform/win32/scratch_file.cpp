/*
 * Keeps an unnamed temporary file that grows only at its end and is read back from any offset.
 * Create makes a fresh name in the user's temporary folder and retries when the name is taken.
 * Append writes at the end held in size_, and ReadAt reads at given offsets, so neither call
 * depends on a shared file position. The object owns the handle: a move hands it on and leaves -1
 * behind, and closing it deletes the file.
 */
#include "platform/scratch_file.h"

#include <windows.h>

#include <string>
#include <utility>

#include "platform/temporary_names.h"

namespace quillon::platform {

namespace {
HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
}  // namespace

TScratchFile::~TScratchFile() {
  if (handle_ != -1) ::CloseHandle(Handle(handle_));
}

TScratchFile::TScratchFile(TScratchFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_) {}

TScratchFile& TScratchFile::operator=(TScratchFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) ::CloseHandle(Handle(handle_));
    handle_ = std::exchange(other.handle_, -1);
    size_ = other.size_;
  }
  return *this;
}

std::unique_ptr<TScratchFile> TScratchFile::Create(TSystemError& error) {
  // The user's folder for temporary files; the file goes when it is closed,
  // also when the process ends any other way.
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  // GetTempPathW returns the length without the terminator. When the path does not fit, it returns
  // the size needed, which is above MAX_PATH. Zero means the call failed.
  if (length == 0 || length > MAX_PATH) {
    error = TSystemError::Last();
    return nullptr;
  }
  for (int attempt = 0;; ++attempt) {
    const std::string name = NextTemporaryFileName();
    // The folder GetTempPathW returns ends in a backslash, so the name is joined to it without a
    // separator.
    const std::wstring path = std::wstring(folder, length) + std::wstring(name.begin(), name.end());
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      std::unique_ptr<TScratchFile> file(new TScratchFile());
      file->handle_ = reinterpret_cast<std::intptr_t>(handle);
      return file;
    }
    // Only a clash with an existing name is retried, for at most 101 tries (attempt 0 to 100). Any
    // other error ends the call at once.
    if (::GetLastError() != ERROR_FILE_EXISTS || attempt >= 100) {
      error = TSystemError::Last();
      return nullptr;
    }
  }
}

TSystemError TScratchFile::Append(const char* data, std::size_t size) {
  while (size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size_);
    at.OffsetHigh = static_cast<DWORD>(size_ >> 32);
    // One call writes at most 2^30 bytes, since its count is a DWORD. A 3 GiB append written in
    // full takes three calls.
    const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    DWORD written = 0;
    if (!::WriteFile(Handle(handle_), data, chunk, &written, &at)) return TSystemError::Last();
    data += written;
    size -= written;
    size_ += written;
  }
  return {};
}

TSystemError TScratchFile::ReadAt(std::uint64_t offset, char* out, std::size_t size) const {
  while (size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    DWORD got = 0;
    if (!::ReadFile(Handle(handle_), out, chunk, &got, &at)) return TSystemError::Last();
    if (got == 0) return TSystemError::FromCode(ERROR_HANDLE_EOF);  // shorter than what was appended
    out += got;
    size -= got;
    offset += got;
  }
  return {};
}

}  // namespace quillon::platform
