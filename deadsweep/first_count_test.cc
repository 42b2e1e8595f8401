// The first count with its var candidates split as its two threads split
// them (stretches from the front, a back taken by the other thread and
// merged, and a second back taken before that one) against the count that takes them whole: the same ids in
// the same order, counts, positions per name, candidate blocks and token places, on random texts with the
// splits asked for everywhere, inside names, strings and comments and right after keywords. The splits move
// to a byte that no candidate spans; a split that moved wrong, or a merge out of order, shows here. A large
// text takes the two threads themselves.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "deadsweep/scans.h"
#include "deadsweep/sweep_state.h"
#include "tests/random_javascript.h"

namespace sweep {
namespace {

constexpr std::size_t kNone = std::string::npos;

// How two counts of the same text differ; empty when they agree.
std::string differences(SweepState& whole, SweepState& split) {
  std::string out;
  if (whole.names.size() != split.names.size()) {
    return "names: " + std::to_string(whole.names.size()) + " and " + std::to_string(split.names.size());
  }
  const auto all = [](const Positions& p) { return p.all([](std::size_t) { return true; }); };
  for (std::uint32_t id = 0; id < whole.names.size(); ++id) {
    const std::string name(whole.names.name(id));
    if (name != split.names.name(id)) {
      out += "id " + std::to_string(id) + ": " + name + " and " + std::string(split.names.name(id)) + "; ";
      continue;
    }
    const NameCounts a = whole.names.counts(id);
    const NameCounts b = split.names.counts(id);
    if (a.tokens != b.tokens || a.declaring[0] != b.declaring[0] || a.declaring[1] != b.declaring[1] ||
        a.effects != b.effects || a.failures != b.failures) {
      out += "counts of " + name + "; ";
    }
    for (const Kind kind : kKinds) {
      const NameState& x = std::as_const(whole.names).state(kind, id);
      const NameState& y = std::as_const(split.names).state(kind, id);
      if (all(x.candidates) != all(y.candidates)) out += "candidates of " + name + "; ";
      if (all(x.declarations) != all(y.declarations)) out += "declarations of " + name + "; ";
    }
  }
  for (const Kind kind : kKinds) {
    const CandidateIndex::Blocks& a = whole.candidates.of(kind);
    const CandidateIndex::Blocks& b = split.candidates.of(kind);
    for (std::size_t block = 0; block < a.blocks.size(); ++block) {
      const auto entries = [&](const CandidateIndex::Blocks& blocks) {
        std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> held;
        for (const auto& e : blocks.blocks[block]) held.emplace_back(e.low, e.state.name, e.state.bits);
        return held;
      };
      const bool same = entries(a) == entries(b);
      if (!same) out += "block " + std::to_string(block) + " of kind " + std::to_string(index(kind)) + "; ";
    }
  }
  if (whole.tokenPlaces.kept() != split.tokenPlaces.kept() ||
      (whole.tokenPlaces.kept() && whole.tokenPlaces.all() != split.tokenPlaces.all())) {
    out += "token places; ";
  }
  return out;
}

// Texts rich in var candidates: the random pieces, with var statements of
// a few names repeated between them, some glued to what comes next.
std::string varRichText(RandomJavaScript& gen) {
  static const char* const kVars[] = {"var a=1;", "var ab = f(1);", "var a\n", "var var a;", "var x'é;'(",
                                      "var fo=1", "var é=2;",       "var _9,", "var\tq;"};
  std::string text;
  for (int i = 0; i < 6; ++i) {
    text += gen.text();
    for (std::size_t n = gen.pick(4); n > 0; --n) text += gen.oneOf(kVars);
  }
  return text;
}

TEST(FirstCount, SplitVarCandidatesCountAsWhole) {
  RandomJavaScript gen(71);
  for (int round = 0; round < 200; ++round) {
    const std::string text = varRichText(gen);
    LiveText wholeText(text);
    SweepState whole(wholeText);
    // Stretches of one byte ask for a split at every byte; the taken back
    // starts anywhere, often right after a keyword or its blank.
    for (int tries = 0; tries < 12; ++tries) {
      std::size_t at = gen.pick(text.size() + 1);
      if (tries % 2 == 0) {
        const std::size_t keyword = text.find("var", at);
        if (keyword != std::string::npos) at = keyword + 1 + gen.pick(4);
      }
      const std::size_t stretch = tries % 3 == 0 ? 1 : 1 + gen.pick(tries % 3 == 1 ? 8 : 200);
      // Taken again before it, from anywhere up to it, half the time.
      const std::size_t again = tries % 4 < 2 ? kNone : gen.pick(std::min(at, text.size()) + 1);
      LiveText splitText(text);
      SweepState split(splitText,
                       SweepState::Splits{.stretch = stretch, .takenFrom = at, .takenAgainFrom = again});
      ASSERT_EQ(differences(whole, split), "")
          << "round " << round << " taken from " << at << " and " << again << " stretches of " << stretch
          << " text [" << text << "]";
    }
  }
}

// The count with nothing taken, or all of it, or two parts, is the whole
// count too; and
// after the same cuts the two sweeps still agree (the probes' spans, which
// the cuts read, come from the merged blocks).
TEST(FirstCount, SplitCountsCutAsWhole) {
  RandomJavaScript gen(73);
  for (int round = 0; round < 200; ++round) {
    const std::string text = varRichText(gen);
    const std::size_t at = round % 3 == 0 ? kNone : round % 3 == 1 ? 0 : gen.pick(text.size() + 1);
    LiveText wholeText(text);
    LiveText splitText(text);
    SweepState whole(wholeText);
    const std::size_t again = at == kNone || round % 2 == 0 ? kNone : gen.pick(at + 1);
    SweepState split(
        splitText, SweepState::Splits{.stretch = 1 + gen.pick(16), .takenFrom = at, .takenAgainFrom = again});
    for (int cuts = 0; cuts < 6; ++cuts) {
      ASSERT_EQ(differences(whole, split), "")
          << "round " << round << " cut " << cuts << " text [" << text << "]";
      const CandidateIndex::Blocks& vars = whole.candidates.of(Kind::vars);
      std::vector<std::size_t> starts;
      for (std::size_t b = 0; b < vars.blocks.size(); ++b) {
        for (const auto& e : vars.blocks[b]) starts.push_back(CandidateIndex::Blocks::positionOf(b, e));
      }
      if (starts.empty()) break;
      const std::size_t s = starts[gen.pick(starts.size())];
      const std::size_t e = braceScanEnd(LiveCursor(wholeText, s));
      whole.cut(s, e);
      split.cut(s, e);
      whole.touched.clear();
      split.touched.clear();
    }
  }
}

// A text past the size where the count takes two threads, of var
// statements only (the first thread, with no functions, takes the back
// half of the vars), of both kinds, and of both kinds between words tens of
// kilobytes long (where a stretch of the count cannot end near where it
// would, and moves or joins the next), against the count split on one
// thread with nothing taken. The two threads count stretches in turn, each
// placing its tokens in blocks of its own: a stretch that ends where a token
// spans, or a block that two of them fill, shows here.
TEST(FirstCount, TwoThreadsCountAsOne) {
  RandomJavaScript gen(79);
  enum class Shape { varsOnly, bothKinds, longWords };
  for (const Shape shape : {Shape::varsOnly, Shape::bothKinds, Shape::longWords}) {
    std::string text;
    while (text.size() < std::size_t{700} * 1024) {
      if (shape == Shape::varsOnly) {
        text += "var a=1;var b = f(a);\nvar " + gen.name() + "='x;y';";
        continue;
      }
      text += varRichText(gen);
      if (shape == Shape::longWords && gen.pick(8) == 0) {
        text += ' ' + std::string(1 + gen.pick(40000), "ab_9"[gen.pick(4)]) + ' ';
      }
    }
    LiveText oneText(text);
    LiveText twoText(text);
    SweepState one(oneText, SweepState::Splits{.stretch = kNone, .takenFrom = kNone});
    SweepState two(twoText);
    EXPECT_EQ(differences(one, two), "") << "shape " << static_cast<int>(shape);
  }
}

}  // namespace
}  // namespace sweep
