#pragma once
// The error kinds users see. The kind name printed in an error line is the
// name of the class, so every class here answers KindName() with its own name.

#include <exception>
#include <string>

#include "platform/system_error.h"

namespace quillon {

class Exception : public std::exception {
 public:
  explicit Exception(std::u16string message);
  ~Exception() override = default;

  virtual const char* KindName() const noexcept { return "Exception"; }
  const std::u16string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  std::u16string message_;
  std::string utf8_;
};

#define QUILLON_ERROR_KIND(Name, Base)                                  \
  class Name : public Base {                                            \
   public:                                                              \
    using Base::Base;                                                   \
    const char* KindName() const noexcept override { return #Name; }   \
  };

QUILLON_ERROR_KIND(EArgumentException, Exception)
QUILLON_ERROR_KIND(EArgumentOutOfRangeException, EArgumentException)
QUILLON_ERROR_KIND(ERangeError, Exception)
QUILLON_ERROR_KIND(EOutOfMemory, Exception)
QUILLON_ERROR_KIND(EStreamError, Exception)
QUILLON_ERROR_KIND(EReadError, EStreamError)
QUILLON_ERROR_KIND(EFileStreamError, EStreamError)
QUILLON_ERROR_KIND(EFOpenError, EFileStreamError)
QUILLON_ERROR_KIND(EFCreateError, EFileStreamError)
// Archive errors keep the zip component's family names.
QUILLON_ERROR_KIND(EAbException, Exception)
QUILLON_ERROR_KIND(EAbZipInvalid, EAbException)
QUILLON_ERROR_KIND(EAbZipBadCRC, EAbException)
QUILLON_ERROR_KIND(EAbZipInvalidMethod, EAbException)
QUILLON_ERROR_KIND(EAbZipEncrypted, EAbException)
QUILLON_ERROR_KIND(EAbInflateError, EAbException)

// A run refused before anything is written, for a reason found only once
// files were read (a used unit that uses the unit being written): the
// driver prints its message alone on standard error, exit status 1, as for
// a wrong option, not as an error line.
QUILLON_ERROR_KIND(ERefusedRun, Exception)

#undef QUILLON_ERROR_KIND

// Messages of the file, path, range and memory errors. They are German, as
// scripts that read the error line have always matched them.
inline constexpr char16_t kMsgArgumentOutOfRange[] = u"Argument außerhalb des Bereichs";
inline constexpr char16_t kMsgInvalidCharsInFileName[] = u"Ungültige Zeichen im Dateinamen";
inline constexpr char16_t kMsgInvalidCharsInPath[] = u"Ungültige Zeichen im Pfad";
inline constexpr char16_t kMsgRangeCheck[] = u"Range check error";
inline constexpr char16_t kMsgReadError[] = u"Stream-Lesefehler";
inline constexpr char16_t kMsgOutOfMemory[] = u"Zu wenig Arbeitsspeicher";

// "Datei <path> kann nicht geöffnet werden. <reason>"
EFOpenError MakeOpenError(const std::u16string& full_path, const platform::TSystemError& error);
// "Datei "<path>" kann nicht erstellt werden. <reason>"
EFCreateError MakeCreateError(const std::u16string& full_path, const platform::TSystemError& error);
// The same with a reason of the program's own.
EFCreateError MakeCreateError(const std::u16string& full_path, const std::u16string& reason);

}  // namespace quillon
