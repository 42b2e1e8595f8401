// ChunkedVector against a plain vector: elements stay where they are made,
// and giving back the chunks behind a point ends each element there once,
// keeps every element after it, and lets the table grow on.
#include "deadsweep/chunked_vector.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

namespace sweep {
namespace {

// An element that counts how many of its kind were ended, and whose value
// tells whether it is still the one that was made.
struct Tracked {
  static inline int ended = 0;
  std::size_t value = 0;
  Tracked() = default;
  ~Tracked() { ++ended; }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
};

TEST(ChunkedVector, GivingBackTheFrontKeepsWhatFollowsAndEndsEachElementOnce) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 20; ++round) {
    Tracked::ended = 0;
    std::size_t made = 0;
    {
      ChunkedVector<Tracked> v;
      std::vector<std::size_t> model;
      std::vector<const Tracked*> where;
      std::size_t front = 0;  // given back below this
      const std::size_t total = 1 + rng() % 40000;
      while (model.size() < total) {
        const std::size_t i = model.size();
        Tracked& c = v.emplace_back();
        ++made;
        c.value = rng();
        model.push_back(c.value);
        where.push_back(&c);
        if (rng() % 2000 == 0) {
          front = std::max(front, static_cast<std::size_t>(rng() % (i + 1)));
          v.giveBackBelow(front);
          for (std::size_t k = front; k < model.size(); k += 1 + rng() % 97) {
            ASSERT_EQ(&v[k], where[k]) << "moved: " << k;
            ASSERT_EQ(v[k].value, model[k]) << k;
          }
        }
      }
      ASSERT_EQ(v.size(), model.size());
      for (std::size_t k = front; k < model.size(); ++k) ASSERT_EQ(v[k].value, model[k]) << k;
      // Past every chunk: the size stays, and ends no more than it has.
      v.giveBackBelow(model.size() + 5000);
      EXPECT_EQ(v.size(), model.size());
    }
    EXPECT_EQ(Tracked::ended, static_cast<int>(made)) << round;
  }
}

}  // namespace
}  // namespace sweep
