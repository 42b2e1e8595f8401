// The sweep's counts after random cuts against a count of the whole live
// text by the models: every name's tokens, where the token store says each
// token of a held name stands (while it is kept), and the name of every
// candidate, which a cut hands on from the candidate that stood there
// before it. Every cut starts at a candidate's keyword and ends after an
// ASCII byte or at the end, as the passes' cuts do; some of them form names
// at their seams that the sweep never held, after which the store is gone.
#include "deadsweep/sweep_state.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "deadsweep/scans.h"
#include "tests/models/live_positions.h"
#include "tests/models/text_scan_model.h"
#include "tests/random_javascript.h"

namespace sweep {
namespace {

// What the sweep holds against what a whole count finds; empty when they
// agree. A name that waits to be counted has no count yet, and no token in
// the store.
std::string differences(SweepState& sweep) {
  const LiveText& live = sweep.live;
  const std::string bytes = live.liveBytes();
  const std::vector<std::size_t> at = model::livePositions(live);
  std::map<std::string, long long> tokens;
  std::vector<std::pair<std::size_t, std::uint32_t>> places;
  for (const auto& [b, e] : model::tokens(bytes)) {
    const std::string token = bytes.substr(b, e - b);
    ++tokens[token];
    const std::uint32_t id = sweep.names.ids.find(token);
    if (id != NameTable::kMissing && !sweep.lateNames().waitsToBeCounted(id)) places.emplace_back(at[b], id);
  }
  std::string out;
  for (std::uint32_t id = 0; id < sweep.names.size(); ++id) {
    if (sweep.lateNames().waitsToBeCounted(id)) continue;
    const std::string name(sweep.names.name(id));
    const auto it = tokens.find(name);
    const long long stands = it == tokens.end() ? 0 : it->second;
    if (sweep.names.tokens(id) != stands) {
      out += "tokens of " + name + ": " + std::to_string(sweep.names.tokens(id)) + ", stand " +
             std::to_string(stands) + "; ";
    }
  }
  if (sweep.tokenPlaces.kept() && sweep.tokenPlaces.all() != places) out += "token places differ; ";
  std::map<std::pair<int, std::size_t>, std::string> named;  // (kind, keyword position): name
  for (const Kind kind : kKinds) {
    for (const Candidate& c : model::candidates(bytes, prefixOf(kind))) {
      named[{static_cast<int>(kind), at[c.begin]}] = bytes.substr(c.nameBegin, c.nameEnd - c.nameBegin);
    }
    const CandidateIndex::Blocks& blocks = sweep.candidates.of(kind);
    for (std::size_t b = 0; b < blocks.blocks.size(); ++b) {
      for (const CandidateIndex::Blocks::Stored& stored : blocks.blocks[b]) {
        const CandidateIndex::Entry e{CandidateIndex::Blocks::positionOf(b, stored), stored.state};
        const auto it = named.find({static_cast<int>(kind), e.position});
        if (it == named.end()) {
          out += "a candidate where none stands: " + std::to_string(e.position) + "; ";
        } else if (sweep.names.name(e.state.name) != it->second) {
          out += "candidate at " + std::to_string(e.position) + " named " +
                 std::string(sweep.names.name(e.state.name)) + ", stands " + it->second + "; ";
        }
      }
    }
  }
  return out;
}

// Cuts [s, e) from a random candidate through the brace scan's end or a
// random ASCII byte after its keyword, as the passes' cuts do; false when no
// candidate is left.
bool cutAtRandom(SweepState& sweep, std::mt19937_64& rng) {
  const LiveText& live = sweep.live;
  std::vector<std::size_t> starts;
  for (const Kind kind : kKinds) {
    const CandidateIndex::Blocks& blocks = sweep.candidates.of(kind);
    for (std::size_t b = 0; b < blocks.blocks.size(); ++b) {
      for (const auto& stored : blocks.blocks[b])
        starts.push_back(CandidateIndex::Blocks::positionOf(b, stored));
    }
  }
  if (starts.empty()) return false;
  const std::size_t s = starts[rng() % starts.size()];
  std::size_t e = braceScanEnd(LiveCursor(live, s));
  if (rng() % 2 == 0) {
    std::vector<std::size_t> ends;
    live.forEachLive(s + 1, live.size(), [&](std::size_t b, std::size_t en) {
      for (std::size_t p = b; p < en; ++p) {
        if (static_cast<unsigned char>(live.text[p]) < 0x80) ends.push_back(p + 1);
      }
    });
    if (!ends.empty()) e = ends[rng() % ends.size()];
  }
  sweep.cut(s, e);
  sweep.touched.clear();
  return true;
}

// What the sweep holds of its candidates and their names against what a
// sweep made anew over the live bytes holds: each candidate's flags and
// probe (its result and the byte that decided it), and per name its
// declaring tokens, its probes' effects and failures and where its
// candidates and declarations stand. Most candidates of a window come back
// as they were and keep what they had: this is where that must agree.
std::string candidateDifferences(SweepState& sweep) {
  const std::string bytes = sweep.live.liveBytes();
  const std::vector<std::size_t> at = model::livePositions(sweep.live);
  LiveText freshText(bytes);
  SweepState fresh(freshText);
  std::string out;
  const auto place = [](std::size_t p) { return std::to_string(p); };
  for (const Kind kind : kKinds) {
    const std::size_t k = index(kind);
    CandidateIndex::Blocks& blocks = fresh.candidates.of(kind);
    for (std::size_t b = 0; b < blocks.blocks.size(); ++b) {
      for (const CandidateIndex::Blocks::Stored& stored : blocks.blocks[b]) {
        const std::size_t p = CandidateIndex::Blocks::positionOf(b, stored);
        const CandidateState& want = stored.state;
        const CandidateState* have = sweep.candidates.of(kind).find(at[p]);
        if (have == nullptr) {
          out += "no candidate at " + place(at[p]) + "; ";
          continue;
        }
        if (have->declaration() != want.declaration() || have->token() != want.token() ||
            have->probe() != want.probe()) {
          out += "candidate at " + place(at[p]) + " has other flags or probe; ";
        } else if (want.probe() != Probe::none &&
                   sweep.probes.decidedAt(at[p], *have) != at[fresh.probes.decidedAt(p, want)]) {
          out += "probe at " + place(at[p]) + " decided elsewhere; ";
        }
      }
    }
    for (std::uint32_t id = 0; id < sweep.names.size(); ++id) {
      NameState& n = sweep.names.state(kind, id);
      const NameCounts counted = sweep.names.counts(id);
      const std::uint32_t freshId = fresh.names.ids.find(sweep.names.name(id));
      const std::string name(sweep.names.name(id));
      if (freshId == NameTable::kMissing) {
        if (counted.declaring[k] != 0 || !n.candidates.empty() || !n.declarations.empty() ||
            (kind == Kind::vars && (counted.effects != 0 || counted.failures != 0))) {
          out += name + " has what no candidate of it gives; ";
        }
        continue;
      }
      NameState& want = fresh.names.state(kind, freshId);
      const NameCounts wanted = fresh.names.counts(freshId);
      if (counted.declaring[k] != wanted.declaring[k] || counted.effects != wanted.effects ||
          counted.failures != wanted.failures) {
        out += "counts of " + name + " differ; ";
      }
      std::vector<std::size_t> wantAll = fresh.candidates.allCandidates(want, kind, freshId);
      for (std::size_t& p : wantAll) p = at[p];
      if (sweep.candidates.allCandidates(n, kind, id) != wantAll)
        out += "candidates of " + name + " differ; ";
      if (n.declarations.empty() != want.declarations.empty()) {
        out += "declarations of " + name + " differ; ";
      } else if (!want.declarations.empty() &&
                 sweep.candidates.firstDeclaration(n, kind, id) !=
                     at[fresh.candidates.firstDeclaration(want, kind, freshId)]) {
        out += "first declaration of " + name + " differs; ";
      }
    }
  }
  return out;
}

TEST(SweepState, CountsAgreeWithAWholeCountOnRandomCuts) {
  RandomJavaScript gen(23);
  std::mt19937_64 rng(29);
  int dropped = 0;
  int kept = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = gen.text() + gen.text() + gen.text();
    LiveText live(text);
    SweepState sweep(live);
    std::string wrong = differences(sweep);
    ASSERT_EQ(wrong, "") << "first count of [" << text << "]";
    for (int cuts = 0; cuts < 12 && cutAtRandom(sweep, rng); ++cuts) {
      wrong = differences(sweep) + candidateDifferences(sweep);
      ASSERT_EQ(wrong, "") << "round " << round << " text [" << text << "] cut " << cuts << " live ["
                           << live.liveBytes() << "]";
    }
    ++(sweep.tokenPlaces.kept() ? kept : dropped);
  }
  // Both ways of counting a window were taken many times.
  EXPECT_GT(kept, 300);
  EXPECT_GT(dropped, 100);
}

// Once a pass has begun, a name first met at a seam waits uncounted while
// the walks cannot ask for it (it has no declaration of the pass's kind),
// its tokens kept out of the store; it is counted, and its tokens placed,
// when a pass of the other kind begins, or at once, and every word counted
// from then on, when a cut declares it as the walking kind.
TEST(SweepState, NamesMetAtASeamAreCountedWhenAWalkCanAskForThem) {
  RandomJavaScript gen(41);
  std::mt19937_64 rng(43);
  int waited = 0;
  int countedAtOnce = 0;
  int placed = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = gen.text() + gen.text() + gen.text();
    LiveText live(text);
    SweepState sweep(live);
    const Kind walking = round % 2 == 0 ? Kind::functions : Kind::vars;
    const Kind other = walking == Kind::functions ? Kind::vars : Kind::functions;
    sweep.beginPass(walking);
    bool someWaited = false;
    for (int cuts = 0; cuts < 12 && cutAtRandom(sweep, rng); ++cuts) {
      const std::string where = "round " + std::to_string(round) + " text [" + text + "] cut " +
                                std::to_string(cuts) + " live [" + live.liveBytes() + "]";
      for (std::uint32_t id = 0; id < sweep.names.size(); ++id) {
        if (!sweep.lateNames().waitsToBeCounted(id)) continue;
        someWaited = true;
        ASSERT_TRUE(std::as_const(sweep.names).state(walking, id).declarations.empty())
            << where << ": " << sweep.names.name(id) << " is declared, and waits";
      }
      ASSERT_EQ(differences(sweep), "") << where;
    }
    waited += someWaited ? 1 : 0;
    countedAtOnce += sweep.lateNames().words.made() ? 1 : 0;
    sweep.beginPass(other);
    ASSERT_TRUE(sweep.lateNames().waiting.empty());
    ASSERT_EQ(differences(sweep), "") << "round " << round << " text [" << text << "] live ["
                                      << live.liveBytes() << "], the other pass begun";
    placed += someWaited && sweep.tokenPlaces.kept() ? 1 : 0;
  }
  // Each way of counting a name that waits was taken many times.
  EXPECT_GT(waited, 100);
  EXPECT_GT(countedAtOnce, 50);
  EXPECT_GT(placed, 50);
}

// Each cut of `function fK(){}` between `var xK` and `yK = 1;` forms the
// var name xKyK and leaves xKfunction with nothing: the new name takes its
// id, so the names do not grow, while the name each cut is made at (fK,
// whose report line keeps its id) keeps its bytes.
TEST(SweepState, ANameASeamFormsTakesTheIdOfOneThatGoes) {
  constexpr std::size_t kLines = 120;
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> functions;  // [s, e) of each line's function
  std::vector<std::size_t> vars;                               // each line's var keyword
  for (std::size_t k = 0; k < kLines; ++k) {
    const std::string n = std::to_string(k);
    vars.push_back(text.size());
    text += "var x" + n;
    functions.emplace_back(text.size(), 0);
    text += "function f" + n + "(){}";
    functions.back().second = text.size();
    text += "y" + n + " = 1;\n";
  }
  LiveText live(text);
  SweepState sweep(live);
  sweep.beginPass(Kind::functions);
  const std::size_t held = sweep.names.size();
  std::vector<std::uint32_t> cutAt;
  for (std::size_t k = 0; k < kLines; ++k) {
    const auto [s, e] = functions[k];
    const CandidateState* f = sweep.candidates.of(Kind::functions).find(s);
    ASSERT_NE(f, nullptr) << k;
    cutAt.push_back(f->name);
    sweep.cut(s, e);
    ASSERT_EQ(sweep.names.size(), held) << "cut " << k;
    const CandidateState* v = sweep.candidates.of(Kind::vars).find(vars[k]);
    ASSERT_NE(v, nullptr) << k;
    ASSERT_EQ(sweep.names.name(v->name), "x" + std::to_string(k) + "y" + std::to_string(k));
    ASSERT_EQ(differences(sweep), "") << "cut " << k;
  }
  for (std::size_t k = 0; k < kLines; ++k) EXPECT_EQ(sweep.names.name(cutAt[k]), "f" + std::to_string(k));
  sweep.beginPass(Kind::vars);
  EXPECT_EQ(differences(sweep), "");
}

// A text large enough for the first count's two threads: each counts and
// places the tokens of one half, and the block where the halves meet is
// filled by both.
TEST(SweepState, TwoThreadsPlaceTokensAsOneDoes) {
  RandomJavaScript gen(31);
  std::mt19937_64 rng(37);
  std::string text;
  while (text.size() < std::size_t{600} * 1024) text += gen.text();
  LiveText live(text);
  SweepState sweep(live);
  ASSERT_TRUE(sweep.tokenPlaces.kept());
  ASSERT_EQ(differences(sweep), "");
  for (int cuts = 0; cuts < 4 && sweep.tokenPlaces.kept(); ++cuts) {
    const CandidateIndex::Blocks& blocks = sweep.candidates.of(Kind::functions);
    std::size_t s = 0;
    for (std::size_t tries = 0; s == 0 && tries < 1000; ++tries) {
      const std::size_t b = rng() % blocks.blocks.size();
      const auto& block = blocks.blocks[b];
      if (!block.empty()) s = CandidateIndex::Blocks::positionOf(b, block[rng() % block.size()]);
    }
    ASSERT_NE(s, 0u);
    sweep.cut(s, braceScanEnd(LiveCursor(live, s)));
    sweep.touched.clear();
    ASSERT_EQ(differences(sweep), "") << "cut at " << s;
  }
}

}  // namespace
}  // namespace sweep
