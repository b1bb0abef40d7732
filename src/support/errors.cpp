#include "support/errors.h"

#include <cstring>

#include "support/text.h"

namespace quillon {

Exception::Exception(std::u16string message)
    : message_(std::move(message)), utf8_(ToUtf8(message_)) {}

EFOpenError MakeOpenError(const std::u16string& full_path, int errno_value) {
  return EFOpenError(u"Datei " + full_path + u" kann nicht geöffnet werden. " +
                     FromUtf8(std::strerror(errno_value)));
}

EFCreateError MakeCreateError(const std::u16string& full_path, int errno_value) {
  return EFCreateError(u"Datei \"" + full_path + u"\" kann nicht erstellt werden. " +
                       FromUtf8(std::strerror(errno_value)));
}

}  // namespace quillon
