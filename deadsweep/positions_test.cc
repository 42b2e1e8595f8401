// One name's positions against a plain set of the positions that stand:
// positions that go and come back (so stand in the heap twice), the step
// from one position to many, emptying and refilling, and the move that
// hands a name's positions from one index to another.
#include "deadsweep/positions.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>
#include <vector>

namespace sweep {
namespace {

void expectSame(Positions& p, const std::set<std::size_t>& standing, const char* when) {
  const auto holds = [&](std::size_t x) { return standing.count(x) != 0; };
  ASSERT_EQ(p.empty(), standing.empty()) << when;
  if (standing.empty()) return;
  EXPECT_EQ(p.all(holds), std::vector<std::size_t>(standing.begin(), standing.end())) << when;
  ASSERT_EQ(p.front(holds), *standing.begin()) << when;
}

TEST(Positions, AgreesWithAPlainSet) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 400; ++round) {
    Positions p;
    std::set<std::size_t> standing;
    // Few distinct positions, so that the same ones go and come back.
    const std::size_t range = 1 + rng() % (round % 2 == 0 ? 4 : 64);
    for (int step = 0; step < 200; ++step) {
      if (rng() % 3 != 0) {
        const std::size_t x = rng() % range;
        if (standing.insert(x).second) p.insert(x);
      } else if (!standing.empty()) {
        // The caller takes out one position that stands and says erase();
        // the set learns which one only through `holds`.
        standing.erase(std::next(standing.begin(), static_cast<long>(rng() % standing.size())));
        p.erase();
      }
      expectSame(p, standing, "after a step");
      if (testing::Test::HasFatalFailure()) return;
    }
    Positions moved;
    moved = std::move(p);
    expectSame(moved, standing, "moved");
    EXPECT_TRUE(p.empty());  // NOLINT(bugprone-use-after-move): it holds what `moved` held, none
  }
}

}  // namespace
}  // namespace sweep
