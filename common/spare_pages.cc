// SparePages over mremap(MREMAP_FIXED): a range of pages moves to a new
// address with its page table entries, so the pages it already has stay
// present and are neither copied nor cleared.
#include "common/spare_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace sweep {

void SparePages::add(ZeroedMemory&& memory) {
  if (memory.size == 0) return;  // calloc's, or none
  char* const data = static_cast<char*>(std::exchange(memory.data, nullptr));
  const std::size_t size = std::exchange(memory.size, 0);
  // Only the pages the stage touched are worth handing on: a table sized
  // for the most names a text may hold has most of its pages never made,
  // and taking one of those would make it fresh here, while memory the
  // heap holds free could have been had instead. Stretches of untouched
  // pages shorter than kHole stay in the range (each costs what a fresh
  // one costs, no more) rather than cut it into many moves; longer ones go
  // back now.
  static const auto kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t pages = size / kPage;
  std::vector<unsigned char> present(pages);
  if (::mincore(data, size, present.data()) != 0) {
    ranges.push_back({data, size});  // cannot tell: all of it
    return;
  }
  const std::size_t hole = kHole / kPage;
  std::size_t begin = pages;  // of the range being gathered, or none
  std::size_t end = 0;        // one past its last touched page
  const auto keep = [&] {
    if (begin < end) ranges.push_back({data + begin * kPage, (end - begin) * kPage});
  };
  std::size_t from = 0;  // the first page not yet given back or kept
  for (std::size_t page = 0; page < pages; ++page) {
    if ((present[page] & 1) == 0) continue;
    if (begin < pages && page - end >= hole) {
      keep();
      begin = pages;
    }
    if (begin == pages) {
      if (page > from) ::munmap(data + from * kPage, (page - from) * kPage);
      begin = page;
    }
    end = page + 1;
    from = end;
  }
  keep();
  if (pages > from) ::munmap(data + from * kPage, (pages - from) * kPage);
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
