#include "platform/console.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace quillon::platform {

namespace {

DWORD StandardHandleId(TStandardStream stream) {
  return stream == TStandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

HANDLE StandardHandle(TStandardStream stream) { return ::GetStdHandle(StandardHandleId(stream)); }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

// WriteFile and WriteConsoleW take 32-bit counts.
constexpr std::size_t kMostPerWrite = 1u << 30;
// Parts up to this many bytes in all are copied into one write.
constexpr std::size_t kMostGathered = 1u << 20;

// The bytes as they are: no line ends translated, whatever the stream is.
TSystemError WriteBytes(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(handle, data, static_cast<DWORD>(std::min(size, kMostPerWrite)), &written, nullptr))
      return TSystemError::Last();
    data += written;
    size -= written;
  }
  return {};
}

// A console shows text in its own code page, which is seldom UTF-8: it is
// given the text as UTF-16 instead, and its code page is left alone. A
// character whose bytes are split between two writes waits for the rest.
class TConsoleWriter {
 public:
  TSystemError Write(HANDLE handle, const char* data, std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.append(data, size);
    const std::size_t complete = CompleteLength(pending_);
    if (complete == 0) return {};
    const int wanted = ::MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(complete), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(wanted), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(complete), text.data(), wanted);
    pending_.erase(0, complete);
    const wchar_t* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      // The console takes a limited amount at once.
      DWORD written = 0;
      if (!::WriteConsoleW(handle, at, static_cast<DWORD>(std::min<std::size_t>(left, 16 * 1024)), &written, nullptr))
        return TSystemError::Last();
      at += written;
      left -= written;
    }
    return {};
  }

 private:
  // The bytes up to the start of a last UTF-8 sequence that is not complete.
  static std::size_t CompleteLength(const std::string& bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
      const auto byte = static_cast<unsigned char>(bytes[size - back]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return length > back ? size - back : size;
    }
    return size;
  }

  std::mutex mutex_;
  std::string pending_;
};

TConsoleWriter& ConsoleWriter(TStandardStream stream) {
  static TConsoleWriter output;
  static TConsoleWriter error;
  return stream == TStandardStream::Output ? output : error;
}

// Whether the stream is a console, asked once: the standard handles do not
// change after GuardStandardStreams.
bool StreamIsConsole(TStandardStream stream) {
  static const bool output = IsConsole(StandardHandle(TStandardStream::Output));
  static const bool error = IsConsole(StandardHandle(TStandardStream::Error));
  return stream == TStandardStream::Output ? output : error;
}

// CompareObjectHandles exists from Windows 10 on; asked for by name, so
// that the program starts on older systems too.
using TCompareObjectHandles = BOOL(WINAPI*)(HANDLE, HANDLE);

TCompareObjectHandles CompareObjectHandlesFunction() {
  for (const wchar_t* module : {L"kernelbase.dll", L"kernel32.dll"}) {
    const HMODULE loaded = ::GetModuleHandleW(module);
    if (loaded == nullptr) continue;
    if (const FARPROC found = ::GetProcAddress(loaded, "CompareObjectHandles"))
      return reinterpret_cast<TCompareObjectHandles>(reinterpret_cast<void*>(found));
  }
  return nullptr;
}

}  // namespace

TSystemError GuardStandardStreams() {
  TSystemError closed_output;
  for (const DWORD id : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = ::GetStdHandle(id);
    bool missing = handle == nullptr || handle == INVALID_HANDLE_VALUE;
    if (!missing) {
      // A handle that was closed before the program started.
      ::SetLastError(NO_ERROR);
      missing = ::GetFileType(handle) == FILE_TYPE_UNKNOWN && ::GetLastError() == ERROR_INVALID_HANDLE;
    }
    if (!missing) continue;
    if (id == STD_OUTPUT_HANDLE) closed_output = TSystemError::BadHandle();
    const HANDLE null_device = ::CreateFileW(L"NUL", id == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (null_device != INVALID_HANDLE_VALUE) ::SetStdHandle(id, null_device);
  }
  return closed_output;
}

bool IsTerminal(TStandardStream stream) { return StreamIsConsole(stream); }

bool StandardErrorIsStandardOutput() {
  const HANDLE output = StandardHandle(TStandardStream::Output);
  const HANDLE error = StandardHandle(TStandardStream::Error);
  if (output == error) return true;
  // A process has one console: both handles on a console write to it.
  if (StreamIsConsole(TStandardStream::Output) && StreamIsConsole(TStandardStream::Error)) return true;
  // 2>&1: one file object behind two handles (this also covers pipes, which
  // tell no file index).
  static const TCompareObjectHandles compare = CompareObjectHandlesFunction();
  if (compare != nullptr && compare(output, error)) return true;
  // The same file opened twice (or once, behind two objects): its identity,
  // the 128-bit one where the file system has it, else volume and index.
  if (::GetFileType(output) != FILE_TYPE_DISK || ::GetFileType(error) != FILE_TYPE_DISK) return false;
  FILE_ID_INFO out_id{};
  FILE_ID_INFO err_id{};
  if (::GetFileInformationByHandleEx(output, FileIdInfo, &out_id, sizeof out_id) &&
      ::GetFileInformationByHandleEx(error, FileIdInfo, &err_id, sizeof err_id))
    return out_id.VolumeSerialNumber == err_id.VolumeSerialNumber &&
           std::memcmp(&out_id.FileId, &err_id.FileId, sizeof out_id.FileId) == 0;
  BY_HANDLE_FILE_INFORMATION out{};
  BY_HANDLE_FILE_INFORMATION err{};
  if (!::GetFileInformationByHandle(output, &out) || !::GetFileInformationByHandle(error, &err)) return false;
  return out.dwVolumeSerialNumber == err.dwVolumeSerialNumber && out.nFileIndexHigh == err.nFileIndexHigh &&
         out.nFileIndexLow == err.nFileIndexLow;
}

TSystemError WriteAll(TStandardStream stream, const char* data, std::size_t size) {
  const HANDLE handle = StandardHandle(stream);
  if (StreamIsConsole(stream)) return ConsoleWriter(stream).Write(handle, data, size);
  return WriteBytes(handle, data, size);
}

TSystemError WriteAllParts(TStandardStream stream, std::vector<TBytePart>& parts) {
  // Windows has no gathering write for such handles. The parts of one flush
  // come to some 64 KiB: copied into one block, they take one write rather
  // than a write each.
  std::size_t total = 0;
  for (const TBytePart& part : parts) total += part.Size;
  TSystemError error;
  if (total <= kMostGathered) {
    std::string block;
    block.reserve(total);
    for (const TBytePart& part : parts) block.append(part.Data, part.Size);
    error = WriteAll(stream, block.data(), block.size());
  } else {
    for (const TBytePart& part : parts) {
      error = WriteAll(stream, part.Data, part.Size);
      if (error) break;
    }
  }
  parts.clear();
  return error;
}

}  // namespace quillon::platform
