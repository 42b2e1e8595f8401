// TextBuffer over malloc for small texts and over mmap and mremap, in whole
// pages, from 2 MiB on; or over a file mapped by mapFileReadOnly.
#include "common/text_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/huge_pages.h"
#include "common/mapped_file.h"

namespace sweep {
namespace {

constexpr std::size_t kHuge = std::size_t{1} << 21;

std::size_t wholeHugePages(std::size_t bytes) { return (bytes + kHuge - 1) / kHuge * kHuge; }

}  // namespace

TextBuffer::TextBuffer(std::size_t capacity, Pages pages) : pageSize(pages) {
  if (capacity >= kHuge) {
    room = wholeHugePages(capacity);
    bytes = static_cast<char*>(mapPages(room, pages));
    origin = Origin::pages;
    return;
  }
  room = capacity == 0 ? 1 : capacity;
  bytes = static_cast<char*>(std::malloc(room));
  if (bytes == nullptr) throw std::bad_alloc();
}

TextBuffer::TextBuffer(std::size_t capacity, SparePages& spare, Pages pages) : pageSize(pages) {
  if (capacity < kFromSpare || spare.ranges.empty()) {
    *this = TextBuffer(capacity, pages);
    return;
  }
  static const auto kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  room = (capacity + kPage - 1) / kPage * kPage;
  bytes = static_cast<char*>(spare.take(room, pages));
  origin = Origin::pages;
}

TextBuffer TextBuffer::ofMappedFile(const char* data, std::size_t size) {
  TextBuffer text;
  text.bytes = const_cast<char*>(data);  // never written: the mapping is read-only
  text.length = size;
  text.room = size;
  text.origin = Origin::file;
  return text;
}

TextBuffer::~TextBuffer() {
  switch (origin) {
    case Origin::pages:
      ::munmap(bytes, room);
      break;
    case Origin::file:
      unmapFile(bytes, room);
      break;
    case Origin::heap:
      std::free(bytes);
      break;
  }
}

void TextBuffer::reserve(std::size_t capacity) {
  if (capacity <= room && origin != Origin::file) return;
  if (origin == Origin::pages) {
    // The kernel moves the pages themselves: the text is not copied.
    const std::size_t grown = wholeHugePages(capacity);
    void* const moved = ::mremap(bytes, room, grown, MREMAP_MAYMOVE);
    if (moved != MAP_FAILED) {
      bytes = static_cast<char*>(moved);
      room = grown;
      if (pageSize == Pages::huge) adviseHugePages(bytes, room);
      return;
    }
    // Pages gathered from spare ones are several mappings, which the
    // kernel does not move as one: copied, as below.
  }
  // Small, a file's or gathered: copied whole, also bytes written past the
  // text's size.
  TextBuffer grown(std::max(capacity, room), pageSize);
  if (room > 0) std::memcpy(grown.bytes, bytes, room);
  grown.length = length;
  *this = std::move(grown);
}

}  // namespace sweep
