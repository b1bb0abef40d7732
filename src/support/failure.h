#pragma once
// The one place that turns whatever was thrown into what users see of a
// failure: the kind name and the message of the error line, or of the line
// that reports a skipped entry. Errors of the program keep their own kind;
// memory exhaustion, and a size no container can hold, are EOutOfMemory
// ("Zu wenig Arbeitsspeicher"); any other standard error is an Exception with
// its own text.

#include <string>

#include "support/errors.h"

namespace quillon {

struct TFailure {
  std::string Kind;
  std::u16string Message;
};

// The failure being handled. Call only inside a catch block.
TFailure CurrentFailure();

// A failure carried on as one of the program's errors, with the kind name
// and message it had: for handlers that take an Exception, and for a
// failure raised again later in its turn.
class TCarriedError final : public Exception {
 public:
  explicit TCarriedError(TFailure failure) : Exception(std::move(failure.Message)), kind_(std::move(failure.Kind)) {}
  const char* KindName() const noexcept override { return kind_.c_str(); }

 private:
  std::string kind_;
};

}  // namespace quillon
