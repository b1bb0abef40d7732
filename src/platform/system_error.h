#pragma once
// What the operating system said when a call failed: its own code (errno,
// or the code Windows gives) and its own description of it. Everything above
// this floor sees errors only in this form.

#include <string>

namespace quillon::platform {

class TSystemError {
 public:
  TSystemError() = default;
  // The error of that code, described as the system describes it.
  static TSystemError FromCode(int code);
  // The error of the call that just failed on this thread.
  static TSystemError Last();
  // A file that delivers more than the program takes from it.
  static TSystemError FileTooLarge();
  // A standard stream that was closed when the program started.
  static TSystemError BadHandle();
  // Something other than a folder stands where a folder is wanted.
  static TSystemError NotAFolder();

  explicit operator bool() const { return code_ != 0; }
  bool operator==(const TSystemError&) const = default;
  int Code() const { return code_; }
  // The error of a path that names nothing: no such file, or a part of its
  // way that is no folder.
  bool NamesNothing() const;
  // The system's description ("No such file or directory").
  std::u16string Message() const;

 private:
  explicit TSystemError(int code) : code_(code) {}
  int code_ = 0;
};

}  // namespace quillon::platform
