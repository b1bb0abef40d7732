#include "platform/huge_pages.h"

// Large pages on Windows need a privilege that users do not have (Lock pages
// in memory), and the heap there does not take them: never chosen.

namespace quillon::platform {

double SmallPageTouchMicroseconds() noexcept { return -1; }

bool HugePagesPay(double) noexcept { return false; }

void ChooseHugePages() noexcept {}

}  // namespace quillon::platform
