// adviseHugePages over madvise(MADV_HUGEPAGE), populatePages over
// madvise(MADV_POPULATE_WRITE), giveBackPages over madvise(MADV_DONTNEED),
// giveBackFreeHeapPages over malloc_trim, memory mapped in whole aligned
// huge pages, and a copy into fresh memory with a second thread making its
// pages.
#include "common/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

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

void giveBackPages(const void* data, std::size_t size) {
  static const auto kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) / kPage * kPage;
  const auto to = (reinterpret_cast<std::uintptr_t>(data) + size) / kPage * kPage;
  if (to <= from) return;
  // The address is the memory's own, within what its owner holds.
  ::madvise(reinterpret_cast<void*>(from),  // NOLINT(performance-no-int-to-ptr)
            to - from, MADV_DONTNEED);
}

void giveBackFreeHeapPages() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

void copyIntoFreshPages(char* to, const char* from, std::size_t n) {
  constexpr std::size_t kStep = std::size_t{1} << 21;
  if (n < kCopyWithHelperFrom) {
    std::memcpy(to, from, n);
    return;
  }
  // The bytes from the front that this thread has copied or is copying. The
  // helper makes only pages past them: a page both touch at once is made
  // once by the kernel, whichever asks first, and keeps the bytes copied.
  std::atomic<std::size_t> claimed{0};
  std::thread helper;
  try {
    helper = std::thread([&] {
      // Steps end on huge page boundaries of `to`, so each makes whole ones.
      const auto base = reinterpret_cast<std::uintptr_t>(to);
      for (std::size_t end = n; end > 0;) {
        const std::size_t last = (base + end - 1) / kStep * kStep;
        const std::size_t begin = last > base ? last - base : 0;
        if (begin < claimed.load(std::memory_order_relaxed) + kStep) return;
        if (!populatePages(to + begin, end - begin)) return;
        end = begin;
      }
    });
  } catch (const std::system_error&) {
    // No thread: the copy alone.
  }
  for (std::size_t at = 0; at < n; at += kStep) {
    const std::size_t step = std::min(kStep, n - at);
    claimed.store(at + step, std::memory_order_relaxed);
    std::memcpy(to + at, from + at, step);
  }
  if (helper.joinable()) helper.join();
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

ZeroedMemory ZeroedMemory::fitted(std::size_t bytes) {
  constexpr std::size_t kHuge = std::size_t{1} << 21;
  if (bytes < kHuge) return ZeroedMemory(bytes);
  static const auto kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  ZeroedMemory memory;
  memory.size = (bytes + kPage - 1) / kPage * kPage;
  memory.data = mapPages(memory.size, Pages::huge);
  // The ordinary pages past the last huge one are made present now: read
  // before they are written, each would first show the zero page, and its
  // first write would then stop every other thread of the run to flush its
  // address translations.
  const std::size_t whole = memory.size / kHuge * kHuge;
  populatePages(static_cast<char*>(memory.data) + whole, memory.size - whole);
  return memory;
}

ZeroedMemory::~ZeroedMemory() {
  if (size > 0) {
    ::munmap(data, size);
  } else {
    std::free(data);
  }
}

}  // namespace sweep
