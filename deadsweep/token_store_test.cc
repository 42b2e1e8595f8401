// The token store against an ordered map of position to id, on random
// operations as the first count and the cuts make them: tokens appended in
// order (by two appenders that share a block where their stretches meet),
// ranges taken out from a token on, as a walk cuts one statement after
// another, and tokens put back near the front of a block, into the room an
// erase there left.
#include "deadsweep/token_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace sweep {
namespace {

std::vector<std::pair<std::size_t, std::uint32_t>> asList(const std::map<std::size_t, std::uint32_t>& m) {
  return {m.begin(), m.end()};
}

// Erases [from, to) from both and checks that the store hands over just the
// ids the map holds there, in order.
void eraseBoth(TokenStore& store, std::map<std::size_t, std::uint32_t>& model, std::size_t from,
               std::size_t to) {
  std::vector<std::uint32_t> seen;
  store.eraseRange(from, to, [&](std::uint32_t id) { seen.push_back(id); });
  std::vector<std::uint32_t> expected;
  for (auto it = model.lower_bound(from); it != model.end() && it->first < to;) {
    expected.push_back(it->second);
    it = model.erase(it);
  }
  ASSERT_EQ(seen, expected) << from << " " << to;
}

TEST(TokenStore, AgreesWithAnOrderedMap) {
  std::mt19937_64 rng(61);
  for (int round = 0; round < 60; ++round) {
    const std::size_t size = 1 + rng() % (5 << TokenStore::kBlockBits);
    TokenStore store(size);
    std::map<std::size_t, std::uint32_t> model;
    {
      // Two stretches counted at once, the second's first block held back.
      const std::size_t middle = rng() % size;
      TokenStore::Appender first(store);
      TokenStore::Appender second(store, true);
      for (std::size_t p = rng() % 8; p < size; p += 1 + rng() % 12) {
        const auto id = static_cast<std::uint32_t>(rng() % 1000);
        (p < middle ? first : second).add(p, id);
        model[p] = id;
      }
      second.finish();
      first.finish();
      second.putHeldBack();
    }
    ASSERT_EQ(store.all(), asList(model));
    for (int step = 0; step < 80; ++step) {
      std::size_t from = rng() % size;
      std::size_t to = std::min(size, from + rng() % (rng() % 4 == 0 ? 3000 : 40));
      if (rng() % 2 == 0) {
        // From a token on, a few bytes, as a cut at the front of what is left.
        const auto at = model.lower_bound(from);
        if (at == model.end()) continue;
        from = at->first;
        to = std::min(size, from + 1 + rng() % 24);
      }
      ASSERT_NO_FATAL_FAILURE(eraseBoth(store, model, from, to));
      for (std::size_t k = rng() % 4; k > 0; --k) {
        const std::size_t p = std::min(size - 1, (rng() % 2 == 0 ? to : from) + rng() % 16);
        if (model.count(p) != 0) continue;
        const auto id = static_cast<std::uint32_t>(rng() % 1000);
        store.insert(p, id);
        model[p] = id;
      }
      ASSERT_EQ(store.all(), asList(model)) << "round " << round << " step " << step;
    }
    // As a walk that goes backwards cuts: from one of the last few tokens
    // left in a block, over a few bytes, sometimes into the next block.
    for (int step = 0; step < 40; ++step) {
      const std::size_t blockEnd = ((rng() % size >> TokenStore::kBlockBits) + 1) << TokenStore::kBlockBits;
      auto at = model.lower_bound(blockEnd);
      for (std::size_t k = 1 + rng() % 12; k > 0 && at != model.begin(); --k) --at;
      if (at == model.end()) continue;
      const std::size_t from = at->first;
      const std::size_t to = std::min(size, from + 1 + rng() % 40);
      ASSERT_NO_FATAL_FAILURE(eraseBoth(store, model, from, to));
      ASSERT_EQ(store.all(), asList(model)) << "round " << round << " backwards step " << step;
    }
  }
}

}  // namespace
}  // namespace sweep
