// read_write_floor FILE [LENGTH]: the least any in-place filter that reads
// its file into memory does. One read() into a buffer sized from fstat
// (2 MiB-aligned, huge pages advised, never zero-filled), the bytes written
// back with pwrite, ftruncate to the length. With LENGTH, only the first
// LENGTH bytes go back and the file is cut there: the least a filter whose
// result has that length does, since cutting a file's end off frees its
// pages and blocks, which takes the kernel time of its own (on a dump that
// shrinks to a fifth, about as long as reading it). symshrink is timed
// beside both.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: read_write_floor FILE [LENGTH]\n");
    return 1;
  }
  const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  constexpr std::size_t kHuge = std::size_t{1} << 21;
  const auto size = static_cast<std::size_t>(info.st_size);
  const std::size_t length = (size + kHuge) / kHuge * kHuge;
  void* const mapped =
      ::mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  const auto address = reinterpret_cast<std::uintptr_t>(mapped);
  char* const buffer = static_cast<char*>(mapped) + (kHuge - address % kHuge) % kHuge;
  ::madvise(buffer, length, MADV_HUGEPAGE);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (argc == 3) got = std::min<std::size_t>(got, std::strtoull(argv[2], nullptr, 10));
  std::size_t put = 0;
  while (put < got) {
    const ssize_t n = ::pwrite(fd, buffer + put, got - put, static_cast<off_t>(put));
    if (n <= 0) {
      std::perror(argv[1]);
      return 1;
    }
    put += static_cast<std::size_t>(n);
  }
  if (::ftruncate(fd, static_cast<off_t>(got)) != 0 || ::close(fd) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
