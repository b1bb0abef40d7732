/*
 * Base error keeping a UTF-8 copy for what(), and the German file open and create messages.
 */
#include "support/errors.h"

#include "support/text.h"

namespace quillon {

// utf8_ converts message_ after the move; this works because message_ is declared first, so it is
// initialized first.
Exception::Exception(std::u16string message)
    : message_(std::move(message)), utf8_(ToUtf8(message_)) {}

EFOpenError MakeOpenError(const std::u16string& full_path, const platform::TSystemError& error) {
  return EFOpenError(u"Datei " + full_path + u" kann nicht geöffnet werden. " + error.Message());
}

EFCreateError MakeCreateError(const std::u16string& full_path, const platform::TSystemError& error) {
  return MakeCreateError(full_path, error.Message());
}

EFCreateError MakeCreateError(const std::u16string& full_path, const std::u16string& reason) {
  return EFCreateError(u"Datei \"" + full_path + u"\" kann nicht erstellt werden. " + reason);
}

}  // namespace quillon
