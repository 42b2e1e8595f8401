// The dead stretches' blocks against a plain ordered map of the same
// stretches, merged the plain way, on random cuts: the stretches in order
// both ways, and every look-up, after each cut. Cuts come in order, in
// reverse and at random, short and long, so that blocks fill, split, lose
// stretches to cuts that swallow them and join again.
#include "deadsweep/dead_stretches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <vector>

namespace sweep {
namespace {

using Model = std::map<std::size_t, std::size_t>;  // start -> end
using Stretch = DeadStretches::Stretch;

void cutModel(Model& model, std::size_t start, std::size_t end) {
  auto it = model.upper_bound(end);  // the first that neither touches nor meets it
  while (it != model.begin()) {
    const auto previous = std::prev(it);
    if (previous->second < start) break;
    start = std::min(start, previous->first);
    end = std::max(end, previous->second);
    it = model.erase(previous);
  }
  model.emplace(start, end);
}

std::vector<DeadStretches::Stretch> forwards(const DeadStretches& dead) {
  std::vector<DeadStretches::Stretch> out;
  for (const auto& stretch : dead) out.push_back(stretch);
  return out;
}

std::vector<DeadStretches::Stretch> backwards(const DeadStretches& dead) {
  std::vector<DeadStretches::Stretch> out;
  for (auto it = dead.end(); it != dead.begin();) out.push_back(*--it);
  std::reverse(out.begin(), out.end());
  return out;
}

enum class Order { forwards, backwards, random };

TEST(DeadStretches, AgreeWithAnOrderedMapOnRandomCuts) {
  std::mt19937_64 rng(11);
  for (const Order order : {Order::forwards, Order::backwards, Order::random}) {
    for (int round = 0; round < 6; ++round) {
      const std::size_t size = 2000 + rng() % 30000;
      DeadStretches dead;
      Model model;
      std::size_t place = order == Order::backwards ? size : 0;
      for (int cuts = 0; cuts < 3000; ++cuts) {
        // Mostly short cuts a few bytes apart; now and then a long one that
        // swallows stretches of several blocks.
        const std::size_t length = rng() % 50 == 0 ? 1 + rng() % 3000 : 1 + rng() % 6;
        std::size_t start = rng() % size;
        if (order == Order::forwards && rng() % 8 != 0) {
          start = std::min(size - 1, place + rng() % 5);
        } else if (order == Order::backwards && rng() % 8 != 0) {
          start = place > 12 ? place - 6 - rng() % 6 : 0;
        }
        const std::size_t end = std::min(size, start + length);
        place = order == Order::backwards ? start : end;

        // The cut with the look-up it needs made here, or by itself.
        const auto grown =
            rng() % 2 == 0 ? dead.cut(start, end) : dead.cut(start, end, dead.upper_bound(end));
        cutModel(model, start, end);
        const auto holder = std::prev(model.upper_bound(start));
        ASSERT_EQ(grown->first, holder->first);
        ASSERT_EQ(grown->second, holder->second);

        ASSERT_EQ(dead.size(), model.size());
        ASSERT_EQ(dead.empty(), model.empty());
        if (cuts % 97 == 0 || cuts < 200) {
          const std::vector<DeadStretches::Stretch> expected(model.begin(), model.end());
          ASSERT_EQ(forwards(dead), expected) << cuts;
          ASSERT_EQ(backwards(dead), expected) << cuts;
        }
        for (int q = 0; q < 8; ++q) {
          const std::size_t at = rng() % (size + 2);
          const auto got = dead.upper_bound(at);
          const auto want = model.upper_bound(at);
          ASSERT_EQ(got == dead.end(), want == model.end()) << at;
          if (want != model.end()) {
            ASSERT_EQ(*got, Stretch(*want)) << at;
          }
          // A few steps each way from the answer.
          auto g = got;
          auto w = want;
          for (int step = 0; step < 3 && w != model.begin(); ++step) {
            --g;
            --w;
            ASSERT_EQ(*g, Stretch(*w)) << at;
          }
          g = got;
          w = want;
          for (int step = 0; step < 3 && w != model.end(); ++step) {
            ++g;
            ++w;
            ASSERT_EQ(g == dead.end(), w == model.end()) << at;
            if (w != model.end()) {
              ASSERT_EQ(*g, Stretch(*w)) << at;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace sweep
