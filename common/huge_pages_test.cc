// Fresh pages: a copy into them with a second thread making their pages
// lands every byte where a plain copy would and touches nothing around it;
// tables mapped to the page hold what they were asked for, all zero and
// all writable.
#include "common/huge_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sweep {
namespace {

constexpr std::size_t kHuge = std::size_t{1} << 21;

// Bytes that repeat nowhere a misplaced copy could match them.
std::vector<char> distinctBytes(std::size_t n) {
  std::vector<char> bytes(n);
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    bytes[i] = static_cast<char>(x >> 56);
  }
  return bytes;
}

TEST(CopyIntoFreshPages, EveryByteLandsWhereAPlainCopyPutsIt) {
  // Sizes on both sides of the helper's threshold and of huge page ends;
  // destinations at a huge page's start and off it, so that the helper's
  // steps, which end on huge pages of the destination, cut the copy at
  // other places than its own steps from the front.
  const std::size_t sizes[] = {0,
                               1,
                               kHuge + 3,
                               kCopyWithHelperFrom - 1,
                               kCopyWithHelperFrom,
                               kCopyWithHelperFrom + 1,
                               kCopyWithHelperFrom + 3 * kHuge + 4097};
  const std::size_t offsets[] = {0, 4096, 4096 + 7, kHuge - 1};
  const std::vector<char> source = distinctBytes(sizes[std::size(sizes) - 1]);
  for (const std::size_t n : sizes) {
    for (const std::size_t offset : offsets) {
      // Guards around the copy: pages mapped fresh, all zero, before and after.
      const std::size_t length = (offset + n + 2 * kHuge) / kHuge * kHuge + kHuge;
      char* const fresh = static_cast<char*>(mapPages(length, Pages::huge));
      copyIntoFreshPages(fresh + offset, source.data(), n);
      EXPECT_EQ(std::memcmp(fresh + offset, source.data(), n), 0) << n << " bytes at " << offset;
      std::size_t touched = 0;
      for (std::size_t i = 0; i < offset; ++i) touched += fresh[i] != 0 ? 1u : 0u;
      for (std::size_t i = offset + n; i < length; ++i) touched += fresh[i] != 0 ? 1u : 0u;
      EXPECT_EQ(touched, 0u) << n << " bytes at " << offset << ": bytes around the copy changed";
      ::munmap(fresh, length);
    }
  }
}

TEST(ZeroedMemoryFitted, HoldsWhatWasAskedToThePageAllZeroAndWritable) {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t sizes[] = {1, 4096, kHuge - 1, kHuge, kHuge + 1, 5 * kHuge + 4095, 3 * kHuge};
  for (const std::size_t bytes : sizes) {
    ZeroedMemory memory = ZeroedMemory::fitted(bytes);
    ASSERT_NE(memory.data, nullptr) << bytes;
    auto* const p = static_cast<unsigned char*>(memory.data);
    const std::size_t usable = memory.size > 0 ? memory.size : bytes;
    if (bytes >= kHuge) {
      EXPECT_GE(memory.size, bytes);
      EXPECT_LT(memory.size, bytes + page) << bytes << ": rounded up past the page";
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kHuge, 0u) << bytes;
    } else {
      EXPECT_EQ(memory.size, 0u) << bytes << ": small ones come from the heap";
    }
    std::size_t nonzero = 0;
    for (std::size_t i = 0; i < usable; ++i) nonzero += p[i] != 0 ? 1u : 0u;
    EXPECT_EQ(nonzero, 0u) << bytes;
    for (std::size_t i = 0; i < usable; i += page / 2) p[i] = 0xA5;
    p[usable - 1] = 0x5A;
    ZeroedMemory moved = std::move(memory);
    EXPECT_EQ(static_cast<unsigned char*>(moved.data)[usable - 1], 0x5A) << bytes;
  }
}

// Pages given back read as zeros, and only the whole pages inside the range
// go: the bytes of the pages it begins and ends in, and those around it,
// stay; memory from the heap as well as mapped.
TEST(GiveBackPages, OnlyWholePagesInsideTheRangeReadZero) {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::vector<char> bytes = distinctBytes(16 * page);
  struct Case {
    std::size_t from;
    std::size_t size;
  };
  const Case cases[] = {
      {0, 16 * page}, {1, page}, {page / 2, 3 * page}, {page, 2 * page - 1}, {5 * page + 7, 0}};
  for (const bool mapped : {false, true}) {
    for (const Case& c : cases) {
      std::vector<char> heap;
      ZeroedMemory memory;
      char* buffer = nullptr;
      if (mapped) {
        memory = ZeroedMemory(std::max(16 * page, kHuge));
        buffer = static_cast<char*>(memory.data);
      } else {
        heap.resize(16 * page);
        buffer = heap.data();
      }
      std::memcpy(buffer, bytes.data(), bytes.size());
      giveBackPages(buffer + c.from, c.size);
      const auto address = reinterpret_cast<std::uintptr_t>(buffer);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uintptr_t at = address + i;
        const std::uintptr_t pageStart = at / page * page;
        const bool inside = at >= address + c.from && pageStart >= address + c.from &&
                            pageStart + page <= address + c.from + c.size;
        ASSERT_EQ(buffer[i], inside ? 0 : bytes[i]) << "byte " << i << " of " << c.from << "+" << c.size;
      }
    }
  }
}

}  // namespace
}  // namespace sweep
