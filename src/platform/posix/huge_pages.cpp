#include "platform/huge_pages.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace quillon::platform {

namespace {

// Cheap first touches took 1-2 µs where measured, dear ones 10 µs and more.
constexpr double kDearTouchUs = 5.0;
constexpr std::size_t kProbePages = 8;

}  // namespace

double SmallPageTouchMicroseconds() noexcept {
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return -1;
  const auto page = static_cast<std::size_t>(page_size);
  void* map = ::mmap(nullptr, kProbePages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return -1;
  // Each touch timed on its own: the median leaves out one that an
  // interrupt or the scheduler made long.
  double took[kProbePages];
  auto* bytes = static_cast<volatile unsigned char*>(map);
  for (std::size_t i = 0; i < kProbePages; ++i) {
    const auto start = std::chrono::steady_clock::now();
    bytes[i * page] = 1;
    took[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }
  ::munmap(map, kProbePages * page);
  std::nth_element(took, took + kProbePages / 2, took + kProbePages);
  return took[kProbePages / 2];
}

bool HugePagesPay(double small_page_touch_us) noexcept { return small_page_touch_us >= kDearTouchUs; }

void ChooseHugePages() noexcept {
  // The setting is inherited: a parent may have turned them off for us.
  if (::prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) != 0) return;
  const double touch_us = SmallPageTouchMicroseconds();
  if (touch_us < 0 || HugePagesPay(touch_us)) return;
  ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
}

}  // namespace quillon::platform
