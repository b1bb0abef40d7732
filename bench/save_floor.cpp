// The benchmark's floor for saving units: the files of a folder, read into
// memory first, saved into an empty folder the way quillon saves a unit (a
// new temporary file, one write, close, and a rename over the unit's name),
// on one thread. What this costs the kernel per file is the part of a
// conversion that no change to quillon's own code can take away.
//   quillon_save_floor SOURCE_FOLDER TARGET_FOLDER
// Prints "<files> <wall seconds> <kernel seconds>" of the saving alone.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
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
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE_FOLDER TARGET_FOLDER\n", argv[0]);
    return 2;
  }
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

  const double kernel_before = KernelSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::size_t serial = 0;
  for (const auto& [name, bytes] : files) {
    const std::string temporary = ".save-floor-" + std::to_string(++serial) + ".tmp";
    const int fd = openat(target, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || close(fd) != 0 ||
        renameat(target, temporary.c_str(), target, name.c_str()) != 0) {
      std::perror(name.c_str());
      return 1;
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double kernel = KernelSeconds() - kernel_before;
  close(target);
  std::printf("%zu %.6f %.6f\n", files.size(), wall, kernel);
  return 0;
}
