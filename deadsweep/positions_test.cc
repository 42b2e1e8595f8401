// One name's positions against a plain set of the positions that stand:
// positions that go and come back (so are held twice), the steps from one
// position to two and to many, two where one went and came back, positions
// too far on to be kept two in a word or past 4 GiB, emptying and
// refilling, the move that hands a name's positions from one index to
// another, and thousands of positions entered mostly in order and taken from
// the front, one at a time or a run at once, as a repeated statement's are.
#include "deadsweep/positions.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A run of cuts takes the first `n` positions that stand at once, saying
// only how many and that none stands before where the next one stands.
void takeFirst(Positions& p, std::set<std::size_t>& standing, std::size_t n) {
  auto end = standing.begin();
  std::advance(end, static_cast<long>(n));
  const std::size_t to = end == standing.end() ? (standing.empty() ? 1 : *standing.rbegin() + 1) : *end;
  standing.erase(standing.begin(), end);
  p.eraseAllBefore(n, to);
}

TEST(Positions, AgreesWithAPlainSet) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 400; ++round) {
    Positions p;
    std::set<std::size_t> standing;
    // Few distinct positions, so that the same ones go and come back; in
    // every third round they straddle the most that two in a word can be,
    // in every other third 4 GiB, where a run's positions change their high
    // bits.
    const std::size_t range = 1 + rng() % (round % 2 == 0 ? 4 : 64);
    const std::size_t straddled[] = {0, Positions::kPairLimit, std::size_t{1} << 32};
    const std::size_t base = round % 3 == 0 ? 0 : straddled[round % 3] - range / 2 - 1;
    for (int step = 0; step < 200; ++step) {
      if (rng() % 3 != 0) {
        const std::size_t x = base + rng() % range;
        if (standing.insert(x).second) p.insert(x);
      } else if (rng() % 4 == 0) {
        takeFirst(p, standing, rng() % (standing.size() + 1));
      } else if (!standing.empty()) {
        // The caller takes out one position that stands and says erase();
        // the set learns which one only through `holds`, or from the
        // caller, who may say.
        const auto gone = std::next(standing.begin(), static_cast<long>(rng() % standing.size()));
        const std::size_t x = *gone;
        standing.erase(gone);
        if (rng() % 2 == 0) {
          p.erase();
        } else {
          p.erase(x);
        }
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

TEST(Positions, ThousandsMostlyInOrderTakenFromTheFront) {
  std::mt19937_64 rng(13);
  for (int round = 0; round < 20; ++round) {
    Positions p;
    std::set<std::size_t> standing;
    // Every other round from just below 4 GiB on, as past that a run's
    // positions change their high bits.
    std::size_t next = round % 2 == 0 ? 0 : (std::size_t{1} << 32) - 20000;
    for (int step = 0; step < 20000; ++step) {
      const unsigned roll = rng() % 8;
      if (roll < 4) {
        next += 1 + rng() % 3;  // in order, past every position entered
        if (standing.insert(next).second) p.insert(next);
      } else if (roll == 4) {
        const std::size_t x = rng() % (next + 1);  // out of order, or one that went coming back
        if (standing.insert(x).second) p.insert(x);
      } else if (roll == 5 && rng() % 8 == 0) {
        takeFirst(p, standing, std::min<std::size_t>(standing.size(), rng() % 200));
      } else if (!standing.empty()) {
        // Mostly the first goes, as a cut at the first declaration takes it.
        auto gone = standing.begin();
        if (roll == 7) std::advance(gone, static_cast<long>(rng() % standing.size()));
        const std::size_t x = *gone;
        standing.erase(gone);
        if (round % 2 == 0) {
          p.erase();
        } else {
          p.erase(x);  // as a cut that knows what it took says
        }
      }
      const auto holds = [&](std::size_t x) { return standing.count(x) != 0; };
      ASSERT_EQ(p.empty(), standing.empty()) << "round " << round << " step " << step;
      if (!standing.empty()) {
        ASSERT_EQ(p.front(holds), *standing.begin()) << "round " << round << " step " << step;
      }
      if (step % 1000 == 999) {
        ASSERT_EQ(p.all(holds), std::vector<std::size_t>(standing.begin(), standing.end()))
            << "step " << step;
      }
    }
  }
}

}  // namespace
}  // namespace sweep
