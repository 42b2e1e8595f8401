// The pages made ahead of a filler: none of a table's bytes change, pages
// are made only up to the lead past the filler (a table whose first element
// lies beyond it gets none), and a table touched anywhere is made whole.
#include "deadsweep/pages_ahead.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

namespace sweep {
namespace {

struct Mapping {
  char* data = nullptr;
  std::size_t size = 0;
  explicit Mapping(std::size_t bytes) : size(bytes) {
    void* const p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      data = static_cast<char*>(p);
      ::madvise(p, bytes, MADV_NOHUGEPAGE);  // so that pages are made one by one
    }
  }
  ~Mapping() {
    if (data != nullptr) ::munmap(data, size);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  // How many of the pages of [from, to) are present.
  std::size_t present(std::size_t from, std::size_t to) const {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((to - from) / page);
    if (::mincore(data + from, to - from, in.data()) != 0) return 0;
    std::size_t n = 0;
    for (const unsigned char c : in) n += c & 1U;
    return n;
  }
};

TEST(PagesAhead, MakesPagesOnlyAheadOfTheFillerAndKeepsTheirBytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  constexpr std::size_t kElement = 64;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  Mapping first(4 * kMiB);   // elements 0 .. 65535
  Mapping second(8 * kMiB);  // elements 65536 on
  Mapping anywhere(1 * kMiB);
  ASSERT_NE(first.data, nullptr);
  ASSERT_NE(second.data, nullptr);
  ASSERT_NE(anywhere.data, nullptr);
  if (!populatePages(anywhere.data, page)) GTEST_SKIP() << "the kernel cannot make pages ahead";
  std::memset(first.data, 'f', 3 * page);  // what the filler has written
  std::memset(anywhere.data, 'a', page);

  PagesAhead ahead;
  ahead.tables = {{.data = first.data, .bytes = first.size, .elementSize = kElement, .first = 0},
                  {.data = second.data, .bytes = second.size, .elementSize = kElement, .first = 65536},
                  {.data = anywhere.data, .bytes = anywhere.size, .anywhere = true}};
  const std::size_t reached = 16384;
  const std::size_t madeTo = (reached + PagesAhead::kAhead) * kElement;  // 2 MiB
  ahead.reached(reached);
  std::thread helper([&] { ahead.makeUntilDone(); });
  // The helper is given time to make all it will: the pages up to the lead,
  // then the table touched anywhere.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((first.present(0, madeTo) < madeTo / page ||
          anywhere.present(0, anywhere.size) < anywhere.size / page) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // time to make too much, were it wrong
  ahead.done();
  helper.join();

  EXPECT_EQ(first.present(0, madeTo), madeTo / page);
  EXPECT_EQ(first.present(madeTo, first.size), 0U);
  EXPECT_EQ(second.present(0, second.size), 0U);
  EXPECT_EQ(anywhere.present(0, anywhere.size), anywhere.size / page);
  for (std::size_t i = 0; i < 3 * page; ++i) ASSERT_EQ(first.data[i], 'f') << i;
  for (std::size_t i = 3 * page; i < madeTo; i += 512) ASSERT_EQ(first.data[i], 0) << i;
  for (std::size_t i = 0; i < page; ++i) ASSERT_EQ(anywhere.data[i], 'a') << i;
}

TEST(PagesAhead, StopsOnceEverythingIsMadeThoughTheFillerGoesOn) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  Mapping table(2 * kMiB);
  ASSERT_NE(table.data, nullptr);
  PagesAhead ahead;
  ahead.tables = {{.data = table.data, .bytes = table.size, .elementSize = 8, .first = 0}};
  ahead.reached(table.size / 8);
  ahead.makeUntilDone();  // returns with the filler not done: nothing is left to make
  if (populatePages(table.data, 1)) {
    EXPECT_EQ(table.present(0, table.size), table.size / static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
  }
}

}  // namespace
}  // namespace sweep
