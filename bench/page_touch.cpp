// What touching a page of fresh memory for the first time costs on this
// machine: the page fault, and the kernel finding, zeroing and mapping a
// page. Start-up and one class take most of their time beyond the
// do-nothing program in such first touches (of their heap, stacks and
// written data), so the benchmark sets the page faults of one class against
// this. Prints the median microseconds per page over several rounds.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <vector>

int main() {
  constexpr std::size_t kPages = 256;
  constexpr int kRounds = 15;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<double> per_page;
  for (int round = 0; round < kRounds; ++round) {
    void* map = ::mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
      std::perror("page_touch: mmap");
      return 1;
    }
    auto* bytes = static_cast<volatile unsigned char*>(map);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kPages; ++i) bytes[i * page] = 1;
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    per_page.push_back(took.count() / kPages);
    ::munmap(map, kPages * page);
  }
  std::sort(per_page.begin(), per_page.end());
  std::printf("%.2f\n", per_page[per_page.size() / 2]);
  return 0;
}
