#include "support/failure.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "support/text.h"

namespace quillon {

TFailure CurrentFailure() {
  try {
    throw;
  } catch (const Exception& error) {
    return {error.KindName(), error.Message()};
  } catch (const std::bad_alloc&) {
    return {"EOutOfMemory", kMsgOutOfMemory};
  } catch (const std::length_error&) {
    // What a container throws for a size it can never hold.
    return {"EOutOfMemory", kMsgOutOfMemory};
  } catch (const std::exception& error) {
    return {"Exception", FromUtf8(error.what())};
  } catch (...) {
    return {"Exception", u"Unknown error"};
  }
}

}  // namespace quillon
