// The benchmark's floor for saving units: the files of a folder, read into
// memory first, saved into an empty folder the way quillon saves a unit (a
// new file without a name, one write, linked under the unit's name, closed;
// where the file system has no unnamed files, a temporary file renamed over
// the unit's name).
// What this costs the kernel per file is the part of a conversion that no
// change to quillon's own code can take away.
//   quillon_save_floor SOURCE_FOLDER TARGET_FOLDER [WORKERS]
// Without WORKERS (or 0) one thread does it all. With WORKERS, the threads
// are laid out as in a conversion on that many workers: they write the
// temporary files, taking batches of 16 in turn, and the calling thread
// renames each file over its name in order, waiting for the files that are
// not written yet.
// Prints "<files> <wall seconds> <kernel seconds>" of the saving alone.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

double KernelSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

bool ReadFile(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = fstat(fd, &st) == 0;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    ok = read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s SOURCE_FOLDER TARGET_FOLDER [WORKERS]\n", argv[0]);
    return 2;
  }
  const int workers = argc == 4 ? std::atoi(argv[3]) : 0;
  std::vector<std::pair<std::string, std::string>> files;
  DIR* source = opendir(argv[1]);
  if (source == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  while (const dirent* entry = readdir(source)) {
    if (entry->d_name[0] == '.') continue;
    std::string bytes;
    if (!ReadFile(std::string(argv[1]) + "/" + entry->d_name, bytes)) {
      std::perror(entry->d_name);
      return 1;
    }
    files.emplace_back(entry->d_name, std::move(bytes));
  }
  closedir(source);
  const int target = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (target < 0) {
    std::perror(argv[2]);
    return 1;
  }

  // Unnamed files are linked by their entries under /proc/self/fd.
  const int descriptors = open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
  int probe = descriptors < 0 ? -1 : openat(target, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  const bool unnamed = probe >= 0;
  if (probe >= 0) close(probe);
  std::vector<int> unnamed_fds(files.size(), -1);

  const double kernel_before = KernelSeconds();
  const auto start = std::chrono::steady_clock::now();
  const auto temporary = [](std::size_t i) { return ".save-floor-" + std::to_string(i) + ".tmp"; };
  const auto write_temporary = [&](std::size_t i) {
    const std::string& bytes = files[i].second;
    const int fd = unnamed ? openat(target, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                           : openat(target, temporary(i).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (unnamed) {
      unnamed_fds[i] = fd;
      return written;
    }
    return close(fd) == 0 && written;
  };
  const auto rename_temporary = [&](std::size_t i) {
    if (!unnamed) return renameat(target, temporary(i).c_str(), target, files[i].first.c_str()) == 0;
    const std::string entry = std::to_string(unnamed_fds[i]);
    const bool linked = linkat(descriptors, entry.c_str(), target, files[i].first.c_str(), AT_SYMLINK_FOLLOW) == 0;
    return close(unnamed_fds[i]) == 0 && linked;
  };
  if (workers <= 0) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!write_temporary(i) || !rename_temporary(i)) {
        std::perror(files[i].first.c_str());
        return 1;
      }
    }
  } else {
    constexpr std::size_t kBatch = 16;
    const std::size_t batches = (files.size() + kBatch - 1) / kBatch;
    std::atomic<std::size_t> next_batch{0};
    std::atomic<std::size_t> renamed_batches{0};
    std::atomic<bool> failed{false};
    const std::size_t ahead = 8 * static_cast<std::size_t>(workers);
    // Per batch: 1 once its files are written.
    std::vector<std::atomic<int>> written(batches);
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t) {
      threads.emplace_back([&] {
        for (std::size_t b; (b = next_batch.fetch_add(1)) < batches;) {
          // As a conversion's window: a batch is written only when few
          // enough are still waiting for their renames.
          for (std::size_t done = renamed_batches.load(); b >= done + ahead && !failed; done = renamed_batches.load())
            renamed_batches.wait(done);
          for (std::size_t i = b * kBatch; i < std::min(files.size(), (b + 1) * kBatch); ++i)
            if (!write_temporary(i)) failed = true;
          written[b].store(1, std::memory_order_release);
          written[b].notify_one();
        }
      });
    }
    for (std::size_t b = 0; b < batches && !failed; ++b) {
      written[b].wait(0, std::memory_order_acquire);
      for (std::size_t i = b * kBatch; i < std::min(files.size(), (b + 1) * kBatch); ++i)
        if (!failed && !rename_temporary(i)) failed = true;
      renamed_batches.fetch_add(1);
      renamed_batches.notify_all();
    }
    if (failed) {
      renamed_batches.fetch_add(batches);  // nobody waits for a failed run
      renamed_batches.notify_all();
    }
    for (std::thread& thread : threads) thread.join();
    if (failed) {
      std::perror("save");
      return 1;
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double kernel = KernelSeconds() - kernel_before;
  close(target);
  std::printf("%zu %.6f %.6f\n", files.size(), wall, kernel);
  return 0;
}
