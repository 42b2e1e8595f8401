// The live text against a byte-by-byte model (one flag per byte): random
// cuts, and after each one every look-up and walk from positions near and
// far from the last, so that stepping from the last answer is checked both
// ways.
#include "deadsweep/live_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace sweep {
namespace {

TEST(LiveText, AgreesWithAFlagPerByte) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 120; ++round) {
    const std::size_t size = 1 + rng() % 300;
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + rng() % 26);
    LiveText live(text);
    std::vector<bool> dead(size, false);
    for (int cuts = 0; cuts < 40; ++cuts) {
      const std::size_t start = rng() % size;
      const std::size_t end = start + 1 + rng() % std::min<std::size_t>(size - start, 1 + rng() % 12);
      live.cut(start, end);
      for (std::size_t i = start; i < end; ++i) dead[i] = true;

      std::string bytes;
      for (std::size_t i = 0; i < size; ++i) {
        if (!dead[i]) bytes += text[i];
      }
      ASSERT_EQ(live.liveBytes(), bytes);
      for (int q = 0; q < 20; ++q) {
        const std::size_t at = rng() % (size + 1);
        std::size_t next = at;
        while (next < size && dead[next]) ++next;
        ASSERT_EQ(live.nextLive(at), next) << at;

        std::size_t removed = 0;
        for (std::size_t i = 0; i < at && i < size; ++i)
          if (dead[i]) ++removed;
        ASSERT_EQ(live.currentOffset(at), at - removed);

        std::string walked;
        for (LiveCursor c(live, at); !c.done(); c.advance()) walked += text[c.position()];
        std::string expected;
        for (std::size_t i = at; i < size; ++i) {
          if (!dead[i]) expected += text[i];
        }
        ASSERT_EQ(walked, expected) << at;

        // The jump to the next live byte that is one of a few, which the
        // scans take through text that does not concern them.
        const std::array<unsigned char, 3> wanted = {static_cast<unsigned char>('a' + rng() % 26),
                                                     static_cast<unsigned char>('a' + rng() % 26),
                                                     static_cast<unsigned char>('a' + rng() % 26)};
        std::size_t want = at;
        while (want < size &&
               (dead[want] || std::find(wanted.begin(), wanted.end(),
                                        static_cast<unsigned char>(text[want])) == wanted.end()))
          ++want;
        LiveCursor jumper(live, at);
        jumper.skipToAny(wanted);
        ASSERT_EQ(jumper.position(), want) << at;

        const std::size_t to = at + rng() % (size + 1 - at);
        std::vector<std::pair<std::size_t, std::size_t>> stretches;
        live.forEachLive(at, to, [&](std::size_t b, std::size_t e) { stretches.emplace_back(b, e); });
        std::vector<std::pair<std::size_t, std::size_t>> model;
        for (std::size_t i = at; i < to; ++i) {
          if (dead[i]) continue;
          if (!model.empty() && model.back().second == i) {
            ++model.back().second;
          } else {
            model.emplace_back(i, i + 1);
          }
        }
        ASSERT_EQ(stretches, model) << at << " " << to;
      }
    }
  }
}

// Thousands of stretches, so that the look-ups step from the last answer
// across the stretches' blocks, both ways, or search them afresh; checked
// near each answer against the flags, whose whole text is too long to
// compare after every cut.
TEST(LiveText, LooksUpAcrossManyStretches) {
  std::mt19937_64 rng(8);
  const std::size_t size = 60000;
  const std::string text(size, 'x');
  LiveText live(text);
  std::vector<bool> dead(size, false);
  std::size_t place = 0;
  for (int cuts = 0; cuts < 6000; ++cuts) {
    // Runs of cuts forwards, then backwards, with jumps between. A forward
    // cut may meet the one before or overlap it, as the cuts of a walk
    // through lines cut whole do (each grows the last stretch); a backward
    // one may run up to the one before or into it, as the cuts of a walk
    // back through a chain of functions do (each grows the stretch after it).
    if (cuts % 500 == 0) place = rng() % size;
    const bool backwards = cuts % 1000 >= 500;
    const std::size_t start = backwards ? (place > 10 ? place - 4 - rng() % 6 : rng() % size)
                                        : std::min(size - 1, place + rng() % 8 - (place > 0 ? 1 : 0));
    const std::size_t end = backwards && place > start && rng() % 2 == 0
                                ? std::min(size, place + rng() % 3)
                                : std::min(size, start + 1 + rng() % 3);
    place = backwards ? start : end;
    live.cut(start, end);
    for (std::size_t i = start; i < end; ++i) dead[i] = true;
    for (int q = 0; q < 6; ++q) {
      // Near where the cuts are made, or anywhere.
      const std::size_t near = place + rng() % 400;
      const std::size_t at = q % 2 == 0 ? std::min(size, near >= 200 ? near - 200 : 0) : rng() % (size + 1);
      std::size_t next = at;
      while (next < size && dead[next]) ++next;
      ASSERT_EQ(live.nextLive(at), next) << at;
      const std::size_t to = std::min(size, at + rng() % 100);
      std::vector<std::size_t> walked;
      live.forEachLive(at, to, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) walked.push_back(i);
      });
      std::vector<std::size_t> expected;
      for (std::size_t i = at; i < to; ++i) {
        if (!dead[i]) expected.push_back(i);
      }
      ASSERT_EQ(walked, expected) << at << " " << to;
      LiveCursor cursor(live, at);
      for (int step = 0; step < 20 && !cursor.done(); ++step, cursor.advance()) {
        ASSERT_FALSE(dead[cursor.position()]) << at;
        if (step == 0) {
          ASSERT_EQ(cursor.position(), next) << at;
        }
      }
    }
  }
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) {
    if (!dead[i]) bytes += text[i];
  }
  ASSERT_EQ(live.liveBytes(), bytes);
}

}  // namespace
}  // namespace sweep
