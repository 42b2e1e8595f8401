// The candidates' flat structures against plain models: the packed state of
// one candidate field by field, the blocks of entries against an ordered map
// of the same entries (also as one cut after another takes a block's
// front, and with a part's moved in), the probes' spans' tree against a plain list of spans, and the
// spans kept up as probes come, go and are walked again, against the spans
// counted anew from every entry.
#include "deadsweep/candidate_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "deadsweep/live_text.h"
#include "deadsweep/name_index.h"
#include "deadsweep/position_blocks.h"
#include "deadsweep/var_probes.h"

namespace sweep {
namespace {

TEST(CandidateState, KeepsEveryFieldApart) {
  const std::uint32_t names[] = {0, 1, 0xFFFFFFFFU};
  const std::uint32_t distances[] = {0, 1, 255, 256, CandidateState::kFar - 1, CandidateState::kFar};
  const Probe probes[] = {Probe::none, Probe::noEffect, Probe::effect, Probe::fails};
  for (const Kind kind : kKinds) {
    for (const std::uint32_t name : names) {
      for (int flags = 0; flags < 4; ++flags) {
        const bool declaration = (flags & 1) != 0;
        const bool token = (flags & 2) != 0;
        CandidateState c = CandidateState::of(kind, name, declaration, token);
        EXPECT_EQ(c.probe(), Probe::none);
        for (const Probe probe : probes) {
          for (const std::uint32_t distance : distances) {
            c.setProbe(probe, distance);
            EXPECT_EQ(c.kind(), kind);
            EXPECT_EQ(c.name, name);
            EXPECT_EQ(c.declaration(), declaration);
            EXPECT_EQ(c.token(), token);
            EXPECT_EQ(c.probe(), probe);
            EXPECT_EQ(c.decidedAfter(), distance);
          }
        }
      }
    }
  }
}

using Blocks = PositionBlocks<int>;

void expectSame(Blocks& blocks, const std::map<std::size_t, int>& model, std::mt19937_64& rng,
                std::size_t size) {
  std::size_t count = 0;
  for (const auto& block : blocks.blocks) count += block.size();
  ASSERT_EQ(count, model.size());
  ASSERT_EQ(blocks.size(), model.size());  // a cut skips blocks that hold none by this
  for (const auto& [p, state] : model) {
    const int* found = blocks.find(p);
    ASSERT_NE(found, nullptr) << p;
    EXPECT_EQ(*found, state) << p;
  }
  for (int k = 0; k < 100; ++k) {
    const std::size_t p = rng() % size;
    EXPECT_EQ(blocks.find(p) != nullptr, model.count(p) != 0) << p;
  }
}

// Erases [from, to) from both and checks that the blocks hand over just the
// entries the map holds there, in order.
void eraseBoth(Blocks& blocks, std::map<std::size_t, int>& model, std::size_t from, std::size_t to) {
  std::vector<std::pair<std::size_t, int>> seen;
  blocks.eraseRange(from, to, [&](const Blocks::Entry& e) { seen.emplace_back(e.position, e.state); });
  std::vector<std::pair<std::size_t, int>> expected;
  for (auto it = model.lower_bound(from); it != model.end() && it->first < to;) {
    expected.emplace_back(*it);
    it = model.erase(it);
  }
  ASSERT_EQ(seen, expected) << from << " " << to;
}

TEST(PositionBlocks, AgreesWithAnOrderedMap) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 60; ++round) {
    // Sizes up to a few blocks, with entries dense enough to fill them.
    const std::size_t size = 1 + rng() % (5 << Blocks::kBlockBits);
    Blocks blocks(size);
    std::map<std::size_t, int> model;
    // The first scan: entries in order of position.
    for (std::size_t p = rng() % 8; p < size; p += 1 + rng() % 16) {
      const int state = static_cast<int>(rng() % 1000);
      blocks.append(p, state);
      model[p] = state;
    }
    blocks.finishAppending();
    expectSame(blocks, model, rng, size);
    for (int step = 0; step < 80; ++step) {
      const auto what = rng() % 3;
      if (what == 2) {
        // As a walk over one statement after another cuts: from an entry
        // on, a few bytes, and an entry or two put back right after them,
        // into the room the erase left at the front of a block.
        const auto first = model.lower_bound(rng() % size);
        if (first == model.end()) continue;
        const std::size_t from = first->first;
        const std::size_t to = std::min(size, from + 1 + rng() % 24);
        blocks.eraseRange(from, to, [](const Blocks::Entry&) {});
        model.erase(model.lower_bound(from), model.lower_bound(to));
        for (std::size_t k = rng() % 3; k > 0; --k) {
          const std::size_t p = std::min(size - 1, to + rng() % 16);
          if (model.count(p) != 0) continue;
          blocks.insert(p, static_cast<int>(p));
          model[p] = static_cast<int>(p);
        }
      } else if (what == 0) {
        const std::size_t from = rng() % size;
        const std::size_t to = std::min(size, from + rng() % (rng() % 4 == 0 ? 3000 : 40));
        ASSERT_NO_FATAL_FAILURE(eraseBoth(blocks, model, from, to));
      } else {
        for (int k = 0; k < 20; ++k) {
          const std::size_t p = rng() % size;
          if (model.count(p) != 0) continue;
          const int state = static_cast<int>(rng() % 1000);
          blocks.insert(p, state);
          model[p] = state;
        }
      }
      expectSame(blocks, model, rng, size);
    }
    // As a walk that goes backwards cuts: from one of the last few entries
    // left in a block, over a few bytes, sometimes into the next block.
    for (int step = 0; step < 40; ++step) {
      const std::size_t blockEnd = ((rng() % size >> Blocks::kBlockBits) + 1) << Blocks::kBlockBits;
      auto at = model.lower_bound(blockEnd);
      for (std::size_t k = 1 + rng() % 8; k > 0 && at != model.begin(); --k) --at;
      if (at == model.end()) continue;
      const std::size_t from = at->first;
      const std::size_t to = std::min(size, from + 1 + rng() % 40);
      ASSERT_NO_FATAL_FAILURE(eraseBoth(blocks, model, from, to));
      expectSame(blocks, model, rng, size);
    }
  }
}

// The entries of a part of the text counted on its own, moved in after
// those of the part before, wherever the two meet in a block: then all of
// them are there and counted, the part is left with none, and once every
// entry is cut one put in is found again.
TEST(PositionBlocks, EntriesTakenFromAPartAreHeldAndCounted) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 40; ++round) {
    const std::size_t size = 1 + rng() % (6 << Blocks::kBlockBits);
    const std::size_t split = rng() % size;
    Blocks into(size);
    Blocks part(size);
    std::map<std::size_t, int> model;
    for (std::size_t p = rng() % 8; p < size; p += 1 + rng() % 32) {
      const int state = static_cast<int>(rng() % 1000);
      (p < split ? into : part).append(p, state);
      model[p] = state;
    }
    into.finishAppending();
    part.finishAppending();
    into.takeFrom(part, Blocks::blockOf(split));
    EXPECT_EQ(part.size(), 0U);
    ASSERT_NO_FATAL_FAILURE(expectSame(into, model, rng, size));
    ASSERT_NO_FATAL_FAILURE(eraseBoth(into, model, 0, size));
    EXPECT_EQ(into.size(), 0U);
    const std::size_t p = rng() % size;
    into.insert(p, 7);
    model[p] = 7;
    ASSERT_NO_FATAL_FAILURE(expectSame(into, model, rng, size));
    ASSERT_NO_FATAL_FAILURE(eraseBoth(into, model, p, p + 1));
  }
}

// An entry keeps 32 bits of its position; its block gives the rest, also
// past 4 GiB and right at a block's ends.
TEST(PositionBlocks, PositionsPastFourGibibytesComeBackWhole) {
  const std::size_t gib4 = std::size_t{1} << 32;
  const std::size_t block = std::size_t{1} << Blocks::kBlockBits;
  for (const std::size_t position : {std::size_t{0}, block - 1, block, gib4 - 1, gib4, gib4 + block - 1,
                                     gib4 + block, 3 * gib4 + 12345, 7 * gib4 - 1}) {
    const Blocks::Stored stored{static_cast<std::uint32_t>(position), 0};
    EXPECT_EQ(Blocks::positionOf(Blocks::blockOf(position), stored), position);
  }
}

// The spans' tree against a plain list of each block's span: after random
// changes, the blocks up to a last one that reach a place are those whose
// span reaches it, in order.
TEST(ProbeSpans, BlocksReachingAgreeWithEveryBlockLookedAt) {
  std::mt19937_64 rng(13);
  for (int round = 0; round < 200; ++round) {
    const std::size_t size = 1 + rng() % (std::size_t{40} << ProbeSpans::kBlockBits);
    ProbeSpans spans(size);
    std::vector<std::size_t> model((size >> ProbeSpans::kBlockBits) + 1, 0);
    for (int step = 0; step < 200; ++step) {
      const std::size_t block = rng() % model.size();
      // A span is 0 (no probe) or a place after its block's start.
      const std::size_t value =
          rng() % 4 == 0 ? 0 : (block << ProbeSpans::kBlockBits) + 1 + rng() % (size + 1);
      spans.set(block, value);
      model[block] = value;
      const std::size_t at = 1 + rng() % (size + 1);
      const std::size_t last = rng() % model.size();
      std::vector<std::size_t> found;
      spans.blocksReaching(at, last, found);
      std::vector<std::size_t> expected;
      for (std::size_t b = 0; b <= last; ++b) {
        if (model[b] >= at) expected.push_back(b);
      }
      ASSERT_EQ(found, expected) << "round " << round << " step " << step;
      ASSERT_EQ(spans.of(block), value);
    }
  }
}

// A text of var statements whose probes decide near and far: some run
// into quotes that span many blocks, some meet a parenthesis or a line feed.
std::string probeText(std::mt19937_64& rng, std::size_t statements) {
  const char* const rests[] = {"=1;", "=f();", "='a;b';", "=1\n", "='", "=\"x';(", " = 2 ;", "=''(", ";"};
  std::string text;
  for (std::size_t i = 0; i < statements; ++i) {
    text += "var a";
    text += std::to_string(rng() % 5);
    text += rests[rng() % std::size(rests)];
    text.append(rng() % 60, ' ');
  }
  return text;
}

TEST(VarProbes, SpansKeptUpAgreeWithSpansCountedAnew) {
  std::mt19937_64 rng(9);
  for (int round = 0; round < 40; ++round) {
    const std::string text = probeText(rng, 100 + rng() % 600);
    LiveText live(text);
    NameIndex names(16);
    CandidateIndex::Blocks vars(text.size());
    VarProbes probes(live);
    // Every "var " keyword stands for a declaring var token.
    const auto enter = [&](std::size_t p, bool firstScan) {
      bool added = false;
      const std::uint32_t id = names.intern(text.substr(p + 4, 2), added);
      CandidateState c = CandidateState::of(Kind::vars, id, true, true);
      probes.probe(p, c, names);
      if (firstScan) {
        vars.append(p, c);
      } else {
        probes.entered(p, c);
        vars.insert(p, c);
      }
    };
    for (std::size_t p = text.find("var "); p != std::string::npos; p = text.find("var ", p + 1))
      enter(p, true);
    vars.finishAppending();
    for (std::size_t block = 0; block < vars.blocks.size(); ++block) probes.refreshBlock(vars, block);

    std::vector<std::uint32_t> touched;
    for (int cut = 0; cut < 30; ++cut) {
      // Cut a stretch from a keyword on, as the passes do, and enter again
      // the candidates of a few keywords after it.
      const std::size_t s = live.nextLive(rng() % text.size());
      if (s >= text.size()) continue;
      const std::size_t e = std::min(text.size(), s + 1 + rng() % 200);
      vars.eraseRange(s, e,
                      [&](const CandidateIndex::Entry& gone) { probes.dropped(gone.position, gone.state); });
      live.cut(s, e);
      probes.forgetPaths();
      probes.reprobeAcross(s, s, vars, names, touched);
      probes.refreshBlocks(vars);
      for (std::size_t block = 0; block < vars.blocks.size(); ++block) {
        const std::size_t kept = probes.spans.of(block);
        probes.refreshBlock(vars, block);
        ASSERT_EQ(kept, probes.spans.of(block)) << "round " << round << " cut " << cut << " block " << block;
      }
      // Every probe says what a walk over the text as it is now says: those
      // before the cut were walked again where they crossed it, and those
      // after it look only to their right.
      for (std::size_t block = 0; block < vars.blocks.size(); ++block) {
        for (const CandidateIndex::Blocks::Stored& entry : vars.blocks[block]) {
          const std::size_t at = CandidateIndex::Blocks::positionOf(block, entry);
          const auto [result, decidedAt] = probes.walk(at);
          ASSERT_EQ(entry.state.probe(), result) << at;
          ASSERT_EQ(probes.decidedAt(at, entry.state), decidedAt) << at;
        }
      }
    }
  }
}

TEST(VarProbes, AProbeThatDecidesFarOffKeepsWhereExactly) {
  const std::size_t far = std::size_t{CandidateState::kFar} + 100;
  const std::string text = "var a='" + std::string(far, ' ') + "';";
  LiveText live(text);
  VarProbes probes(live);
  NameIndex names(16);
  bool added = false;
  CandidateState c = CandidateState::of(Kind::vars, names.intern("a", added), true, true);
  probes.probe(0, c, names);
  EXPECT_EQ(c.probe(), Probe::noEffect);
  EXPECT_EQ(c.decidedAfter(), CandidateState::kFar);
  EXPECT_EQ(probes.decidedAt(0, c), text.size() - 1);
}

}  // namespace
}  // namespace sweep
