// SparePages: memory a stage of a run is done with, handed on to a later
// stage that needs memory, instead of being given back to the system and
// asked for again. On a virtual machine that hands freed memory back to its
// host, a fresh page costs far more than the work done on it: a sweep's
// tables, dead once the sweep ends, are as large as the copy the write-back
// makes next, and that copy landing in their pages spares it the clearing.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "common/huge_pages.h"

namespace sweep {

struct SparePages {
  // Whole pages, mapped straight from the system, each owned here: the
  // bytes they hold are whatever the stage before left in them.
  struct Range {
    char* data;
    std::size_t size;
  };
  std::vector<Range> ranges;
  static constexpr std::size_t kHole = std::size_t{2} << 20;

  SparePages() = default;
  ~SparePages() { release(); }
  SparePages(SparePages&& other) noexcept : ranges(std::exchange(other.ranges, {})) {}
  SparePages& operator=(SparePages&& other) noexcept {
    std::swap(ranges, other.ranges);
    return *this;
  }
  SparePages(const SparePages&) = delete;
  SparePages& operator=(const SparePages&) = delete;

  // Takes the pages of `memory` that were touched, when they are mapped,
  // and gives the others back; memory from calloc is freed with it, as
  // before.
  void add(ZeroedMemory&& memory);
  // `length` bytes (a multiple of the system's page size) mapped, to be
  // given back with munmap: the front of one range that holds them all, or
  // else the ranges, largest first, moved by the kernel (their pages, not
  // their bytes) one after another into fresh pages of `pages`, which then
  // make only the rest. Nothing is written; the bytes are not set. Raises
  // std::bad_alloc.
  void* take(std::size_t length, Pages pages);
  std::size_t size() const;
  // Gives every range back to the system.
  void release();
};

}  // namespace sweep
