#pragma once
// A shared library loaded while the program runs, for code that only some
// runs need. Loaded libraries stay until the program ends.

#include <string>

namespace quillon::platform {

class TSharedLibrary {
 public:
  // Loads the library of that file name, its symbols kept to itself; false,
  // with the system's reason in `error`, when it cannot. Raises
  // std::bad_alloc when it cannot for want of memory.
  bool Load(const char* file_name, std::u16string& error);
  // The address of the symbol, null when the library has none of that name.
  void* Symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace quillon::platform
