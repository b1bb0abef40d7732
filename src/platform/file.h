#pragma once
// A file opened for reading, owned by the object: closed when it goes.

#include <cstddef>
#include <cstdint>

#include <string_view>

#include "platform/system_error.h"

namespace quillon::platform {

class TFile {
 public:
  TFile() = default;
  ~TFile();
  TFile(TFile&& other) noexcept;
  TFile& operator=(TFile&& other) noexcept;
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Opens `path` read-only without locking others out of it. A folder is
  // refused as a file that cannot be opened, with the system's word for it.
  static TFile OpenForReading(std::u16string_view path, TSystemError& error);

  // Opens `path` read-only as OpenForReading does, but never waits: a FIFO
  // that no one writes to, a device and a folder are opened too, and
  // IsRegular tells them from a regular file. Only a regular file is to be
  // read: a read of the others may wait for ever.
  static TFile OpenWithoutWaiting(std::u16string_view path, TSystemError& error);

  bool IsOpen() const;
  // A regular file, which tells its size and can be read at any offset; a
  // pipe, a FIFO or a device can only be read from start to end.
  bool IsRegular() const { return regular_; }
  std::int64_t Size() const { return size_; }

  // Reads up to `count` bytes at `offset` (a regular file); the bytes read,
  // 0 at the end, -1 with `error` set when the read failed.
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t count, TSystemError& error);
  // Reads up to `count` bytes at the current position (any file); as ReadAt.
  std::int64_t ReadNext(void* buffer, std::size_t count, TSystemError& error);

  void Close();

 private:
  // A descriptor here, a handle there; -1 when closed.
  std::intptr_t handle_ = -1;
  std::int64_t size_ = 0;
  bool regular_ = false;
};

}  // namespace quillon::platform
