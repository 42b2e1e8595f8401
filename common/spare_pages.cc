// SparePages over mremap(MREMAP_FIXED): a range of pages moves to a new
// address with its page table entries, so the pages it already has stay
// present and are neither copied nor cleared.
#include "common/spare_pages.h"

#include <sys/mman.h>

#include <algorithm>

namespace sweep {

void SparePages::add(ZeroedMemory&& memory) {
  if (memory.size == 0) return;  // calloc's, or none
  ranges.push_back({static_cast<char*>(std::exchange(memory.data, nullptr)), std::exchange(memory.size, 0)});
}

void* SparePages::take(std::size_t length, Pages pages) {
  if (length == 0 || ranges.empty()) return mapPages(length, pages);
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.size > b.size; });
  // The smallest range that holds it all gives its front.
  const auto whole =
      std::find_if(ranges.rbegin(), ranges.rend(), [&](const Range& r) { return r.size >= length; });
  if (whole != ranges.rend()) {
    char* const front = whole->data;
    whole->data += length;
    whole->size -= length;
    if (whole->size == 0) ranges.erase(std::next(whole).base());
    return front;
  }
  char* const to = static_cast<char*>(mapPages(length, pages));
  std::size_t at = 0;
  while (at < length && !ranges.empty()) {
    Range& r = ranges.front();
    const std::size_t n = std::min(r.size, length - at);
    // The fresh pages there, never touched, go in exchange. A move the
    // kernel refuses (out of mappings) leaves them: fresh pages cost time,
    // not correctness.
    if (::mremap(r.data, n, n, MREMAP_MAYMOVE | MREMAP_FIXED, to + at) == MAP_FAILED) break;
    r.data += n;
    r.size -= n;
    if (r.size == 0) ranges.erase(ranges.begin());
    at += n;
  }
  return to;
}

std::size_t SparePages::size() const {
  std::size_t size = 0;
  for (const Range& r : ranges) size += r.size;
  return size;
}

void SparePages::release() {
  for (const Range& r : ranges) ::munmap(r.data, r.size);
  ranges.clear();
}

}  // namespace sweep
