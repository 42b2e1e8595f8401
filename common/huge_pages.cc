// adviseHugePages over madvise(MADV_HUGEPAGE), populatePages over
// madvise(MADV_POPULATE_WRITE), and memory mapped in whole aligned huge
// pages.
#include "common/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace sweep {

void adviseHugePages(const void* data, std::size_t size) {
  constexpr std::size_t kHuge = std::size_t{1} << 21;
  if (size < 2 * kHuge) return;
  char* const first = const_cast<char*>(static_cast<const char*>(data));
  const std::size_t address = reinterpret_cast<std::uintptr_t>(first);
  char* const begin = first + (kHuge - address % kHuge) % kHuge;
  char* const end = first + size - (address + size) % kHuge;
  if (end > begin) ::madvise(begin, static_cast<std::size_t>(end - begin), MADV_HUGEPAGE);
}

bool populatePages(const void* data, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
  if (size == 0) return true;
  static const auto kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<std::uintptr_t>(data) / kPage * kPage;
  const auto to = reinterpret_cast<std::uintptr_t>(data) + size;
  // The address is the buffer's own, given back to the kernel as it was.
  return ::madvise(reinterpret_cast<void*>(from),  // NOLINT(performance-no-int-to-ptr)
                   to - from, MADV_POPULATE_WRITE) == 0;
#else
  (void)data;
  (void)size;
  return false;
#endif
}

void* mapPages(std::size_t length, Pages pages) {
  constexpr std::size_t kHuge = std::size_t{1} << 21;
  if (pages == Pages::ordinary) {
    void* const mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    return mapped;
  }
  // Map one huge page more and give back what lies outside the aligned part.
  void* const mapped =
      ::mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* const first = static_cast<char*>(mapped);
  const std::size_t head = (kHuge - reinterpret_cast<std::uintptr_t>(first) % kHuge) % kHuge;
  if (head > 0) ::munmap(first, head);
  if (kHuge - head > 0) ::munmap(first + head + length, kHuge - head);
  ::madvise(first + head, length, MADV_HUGEPAGE);
  return first + head;
}

ZeroedMemory::ZeroedMemory(std::size_t bytes, Pages pages) {
  constexpr std::size_t kHuge = std::size_t{1} << 21;
  if (bytes < kHuge) {
    data = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (data == nullptr) throw std::bad_alloc();
    return;
  }
  size = (bytes + kHuge - 1) / kHuge * kHuge;
  data = mapPages(size, pages);
}

ZeroedMemory::~ZeroedMemory() {
  if (size > 0) {
    ::munmap(data, size);
  } else {
    std::free(data);
  }
}

}  // namespace sweep
