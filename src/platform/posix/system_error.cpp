/*
 * Wraps POSIX errno values. Code 0 means no error, which is what operator bool tests, and Message
 * decodes strerror's text from UTF-8.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

#include "platform/utf8.h"

namespace quillon::platform {

TSystemError TSystemError::FromCode(int code) { return TSystemError(code); }
// This must run before any other call can change errno.
TSystemError TSystemError::Last() { return TSystemError(errno); }
TSystemError TSystemError::FileTooLarge() { return TSystemError(EFBIG); }
TSystemError TSystemError::BadHandle() { return TSystemError(EBADF); }
TSystemError TSystemError::NotAFolder() { return TSystemError(ENOTDIR); }

bool TSystemError::NamesNothing() const { return code_ == ENOENT || code_ == ENOTDIR; }

std::u16string TSystemError::Message() const { return FromUtf8(std::strerror(code_)); }

}  // namespace quillon::platform
