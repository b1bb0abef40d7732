#pragma once
// A file of the program's own for what is too large to hold in memory until
// it is wanted: nameless or removed at once where the system allows it, and
// gone when it is closed, however the program ends.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/system_error.h"

namespace quillon::platform {

class TScratchFile {
 public:
  ~TScratchFile();
  TScratchFile(TScratchFile&&) noexcept;
  TScratchFile& operator=(TScratchFile&&) noexcept;
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  // A new, empty file in the system's folder for temporary files; nothing,
  // with `error` set, when none can be made.
  static std::unique_ptr<TScratchFile> Create(TSystemError& error);

  // Appends the bytes at the end; the error when not all were written.
  TSystemError Append(const char* data, std::size_t size);
  std::uint64_t Size() const { return size_; }
  // Reads `size` bytes from `offset` (within what was appended).
  TSystemError ReadAt(std::uint64_t offset, char* out, std::size_t size) const;

 private:
  TScratchFile() = default;
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace quillon::platform
