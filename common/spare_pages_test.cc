// SparePages: what a later stage takes is its full length, writable, made of
// the ranges handed on (their bytes still there, so their pages were moved,
// not made anew) and fresh pages for the rest; what is left stays owned and
// what is taken is no longer.
#include "common/spare_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace sweep {
namespace {

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
constexpr std::size_t kHuge = std::size_t{1} << 21;

// A mapped range of `size` bytes, each page filled with `mark` plus its
// index, as a stage that is done leaves its tables.
ZeroedMemory markedRange(std::size_t size, char mark) {
  ZeroedMemory memory(size, Pages::ordinary);
  EXPECT_GT(memory.size, 0U);
  for (std::size_t page = 0; page * kPage < memory.size; ++page) {
    std::memset(static_cast<char*>(memory.data) + page * kPage, mark + static_cast<char>(page % 50), kPage);
  }
  return memory;
}

TEST(SparePages, WhatIsTakenHoldsTheRangesAndFreshPagesForTheRest) {
  struct Row {
    const char* name;
    std::vector<std::size_t> ranges;  // sizes, each mapped as ZeroedMemory maps it
    std::size_t length;
  };
  const Row rows[] = {
      {"none", {}, 3 * kHuge},
      {"one range that holds it all", {4 * kHuge}, kHuge + 5 * kPage},
      {"one range smaller than it", {2 * kHuge}, 5 * kHuge},
      {"several, smaller in all", {2 * kHuge, 3 * kHuge, 2 * kHuge}, 9 * kHuge + kPage},
      {"several, larger in all but each smaller", {2 * kHuge, 3 * kHuge, 2 * kHuge}, 4 * kHuge},
      {"a range taken from more than once", {6 * kHuge}, 2 * kHuge},
  };
  for (const Row& row : rows) {
    SparePages spare;
    char mark = 'A';
    std::size_t handed = 0;
    for (const std::size_t size : row.ranges) {
      ZeroedMemory memory = markedRange(size, mark);
      handed += memory.size;
      spare.add(std::move(memory));
      mark = static_cast<char>(mark + 60);
    }
    EXPECT_EQ(spare.size(), handed) << row.name;
    for (int take = 0; take < 2; ++take) {
      const std::size_t before = spare.size();
      auto* const taken = static_cast<unsigned char*>(spare.take(row.length, Pages::huge));
      const std::size_t moved = std::min(before, row.length);
      EXPECT_EQ(spare.size(), before - moved) << row.name;
      // Every page of it is either one of a range's, with its bytes, or
      // fresh, all zero; fresh ones only once the ranges ran out.
      std::size_t fresh = 0;
      for (std::size_t at = 0; at < row.length; at += kPage) {
        const unsigned char first = taken[at];
        bool same = true;
        for (std::size_t i = 1; i < kPage; ++i) same = same && taken[at + i] == first;
        ASSERT_TRUE(same) << row.name << ": page at " << at << " mixes bytes";
        if (first == 0) {
          ++fresh;
        } else {
          EXPECT_EQ(fresh, 0U) << row.name << ": a range's page after a fresh one, at " << at;
        }
      }
      EXPECT_EQ(fresh * kPage, row.length - moved) << row.name;
      std::memset(taken, 0x5A, row.length);  // all of it writable
      EXPECT_EQ(::munmap(taken, row.length), 0) << row.name;
    }
    spare.release();
    EXPECT_EQ(spare.size(), 0U) << row.name;
  }
}

TEST(SparePages, OnlyTouchedPagesAreHandedOn) {
  // A table sized for more than it held has pages never touched: a long
  // stretch of them goes back at once, a short one stays inside its range.
  struct Row {
    const char* name;
    std::vector<std::size_t> touched;  // pages written
    std::size_t ranges;
    std::size_t pages;  // handed on, in all
  };
  const std::size_t hole = SparePages::kHole / kPage;
  const Row rows[] = {
      {"none touched", {}, 0, 0},
      {"the first and a page a short hole on", {0, 10}, 1, 11},
      {"two pages a long hole apart", {3, 3 + hole + 1}, 2, 2},
      {"the last page only", {4 * hole - 1}, 1, 1},
  };
  for (const Row& row : rows) {
    ZeroedMemory memory(4 * SparePages::kHole, Pages::ordinary);
    for (const std::size_t page : row.touched) static_cast<char*>(memory.data)[page * kPage] = 'x';
    SparePages spare;
    spare.add(std::move(memory));
    EXPECT_EQ(spare.ranges.size(), row.ranges) << row.name;
    EXPECT_EQ(spare.size(), row.pages * kPage) << row.name;
    for (const SparePages::Range& r : spare.ranges) EXPECT_EQ(r.data[0], 'x') << row.name;
  }
}

TEST(SparePages, MemoryFromCallocIsNotTaken) {
  SparePages spare;
  spare.add(ZeroedMemory(1000));
  EXPECT_TRUE(spare.ranges.empty());
}

}  // namespace
}  // namespace sweep
