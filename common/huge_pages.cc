// adviseHugePages over madvise(MADV_HUGEPAGE).
#include "common/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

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

}  // namespace sweep
