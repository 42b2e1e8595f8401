// The walk queue against a plain priority queue of the same entries: runs
// that come in order, out of order and mixed, duplicates, pops between
// pushes, and the drop of the read front of a long run. The walk reads the
// queue as a set (an entry the same as one queued may be dropped), so the
// two are compared on the distinct entries they give.
#include "deadsweep/walk_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <queue>
#include <random>
#include <vector>

namespace sweep {
namespace {

using Entry = WalkQueue::Entry;
using Model = std::priority_queue<Entry, std::vector<Entry>, std::greater<>>;

// Pops the smallest entry of the model, with every copy of it.
Entry popDistinct(Model& model) {
  const Entry e = model.top();
  while (!model.empty() && model.top() == e) model.pop();
  return e;
}

TEST(WalkQueue, GivesWhatAPriorityQueueGives) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 300; ++round) {
    WalkQueue queue;
    Model model;
    std::size_t next = rng() % 100;  // where entries in order go on
    const int shape = round % 3;     // mostly in order, mostly out of order, mixed
    for (int step = 0; step < 3000; ++step) {
      const bool inOrder = shape == 0 ? rng() % 10 != 0 : shape == 1 ? rng() % 10 == 0 : rng() % 2 == 0;
      Entry e;
      if (inOrder) {
        next += rng() % 3;  // equal to the last at times
        e = {next, static_cast<std::uint32_t>(next % 7)};
      } else {
        const std::size_t p = rng() % (next + 1);
        e = {p, static_cast<std::uint32_t>(p % 7)};
      }
      queue.push(e);
      model.push(e);
      if (rng() % 3 == 0) {
        ASSERT_FALSE(queue.empty());
        const Entry top = queue.top();
        ASSERT_EQ(top, popDistinct(model)) << "round " << round << " step " << step;
        // Pop every copy that the queue kept.
        while (!queue.empty() && queue.top() == top) queue.pop();
      }
      ASSERT_EQ(queue.empty(), model.empty());
    }
    // Drained as the walk takes entries, top and pop in one.
    while (!model.empty()) {
      ASSERT_FALSE(queue.empty());
      const Entry top = queue.popSmallest();
      ASSERT_EQ(top, popDistinct(model));
      while (!queue.empty() && queue.top() == top) queue.pop();
    }
    EXPECT_TRUE(queue.empty());
    queue.push({3, 1});
    queue.clear();
    EXPECT_TRUE(queue.empty());
  }
}

// A pass that starts with a few hundred thousand names queued: the pages of
// the entries read are given back as the walk goes, and the run, grown
// while its front is read, drops that front before it copies itself. Every
// entry still queued must come out as it went in (a page given back too
// early reads as zeros), with pushes in order, out of order and popping
// mixed, and the queue reused for the next pass; the later passes' positions
// cross 4 GiB and 8 GiB, past which an entry's word no longer holds them.
TEST(WalkQueue, LongRunsReadAcrossTheirGivenBackPages) {
  std::mt19937_64 rng(11);
  WalkQueue queue;
  for (int pass = 0; pass < 3; ++pass) {
    Model model;
    const std::size_t names = 300000 + 70000 * static_cast<std::size_t>(pass);
    queue.reserve(names / 2);  // grown with its front read, past this
    std::size_t next = pass == 0 ? 1 : (std::size_t{static_cast<unsigned>(pass)} << 32) - 5000000;
    for (std::size_t i = 0; i < names; ++i) {
      next += 1 + rng() % 40;
      const Entry e{next, static_cast<std::uint32_t>(i)};
      queue.push(e);
      model.push(e);
    }
    std::size_t popped = 0;
    while (!model.empty()) {
      ASSERT_FALSE(queue.empty());
      const Entry top = queue.popSmallest();
      ASSERT_EQ(top, popDistinct(model)) << "pass " << pass << " pop " << popped;
      ++popped;
      // A cut re-enters a name further on, mostly after all the others,
      // now and then before some.
      if (rng() % 3 == 0) {
        const Entry later{rng() % 8 == 0 ? top.first + 1 + rng() % 1000 : next += 1 + rng() % 40, top.second};
        queue.push(later);
        model.push(later);
      }
    }
    EXPECT_TRUE(queue.empty());
    EXPECT_GT(popped, names);
    queue.clear();
  }
}

}  // namespace
}  // namespace sweep
