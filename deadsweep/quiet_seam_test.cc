// A cut at a quiet seam, made without the seam's window, against the same cut
// made through the window: on random texts and random cuts, the two sweeps
// hold the same counts, tokens, candidates, probes and first declarations
// after every cut, and the names the quick cut lists as touched include
// every name whose counts or first declaration it changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "deadsweep/scans.h"
#include "deadsweep/sweep_state.h"
#include "tests/random_javascript.h"

namespace sweep {
namespace {

// What a walk may ask of one name: its counts, where its candidates stand
// and where its first declaration is, per kind.
std::string nameState(SweepState& sweep, std::uint32_t id) {
  const NameCounts counted = sweep.names.counts(id);
  std::vector<long long> numbers = {counted.tokens, counted.effects, counted.failures};
  for (const Kind kind : kKinds) {
    const std::size_t k = index(kind);
    NameState& n = sweep.names.state(kind, id);
    numbers.push_back(-1);  // what follows is of this kind
    numbers.push_back(counted.declaring[k]);
    for (const std::size_t p : sweep.candidates.allCandidates(n, kind, id))
      numbers.push_back(static_cast<long long>(p));
    if (!n.declarations.empty()) {
      numbers.push_back(-2);  // the first declaration
      numbers.push_back(static_cast<long long>(sweep.candidates.firstDeclaration(n, kind, id)));
    }
  }
  std::string out;
  for (const long long x : numbers) out.append(std::to_string(x)).push_back(' ');
  return out;
}

// Everything the sweep holds, by name: the names' states, the token store
// and every candidate with its flags and its probe's result and deciding
// byte.
std::map<std::string, std::string> everything(SweepState& sweep) {
  std::map<std::string, std::string> out;
  for (std::uint32_t id = 0; id < sweep.names.size(); ++id) {
    if (sweep.lateNames().waitsToBeCounted(id)) continue;
    // A name of which nothing is left may have given its id to a new one:
    // which names those are depends on the way each cut took.
    const std::string state = nameState(sweep, id);
    if (state == "0 0 0 -1 0 -1 0 ") continue;
    out[std::string("name ").append(sweep.names.name(id))] = state;
  }
  std::string tokens;
  if (sweep.tokenPlaces.kept()) {
    for (const auto& [p, id] : sweep.tokenPlaces.all())
      tokens += std::to_string(p) + ":" + std::string(sweep.names.name(id)) + " ";
  }
  out["tokens"] = tokens;
  for (const Kind kind : kKinds) {
    const CandidateIndex::Blocks& blocks = sweep.candidates.of(kind);
    std::string all;
    for (std::size_t b = 0; b < blocks.blocks.size(); ++b) {
      for (const CandidateIndex::Blocks::Stored& stored : blocks.blocks[b]) {
        const std::size_t p = CandidateIndex::Blocks::positionOf(b, stored);
        const CandidateState& c = stored.state;
        all += std::to_string(p) + ":" + std::string(sweep.names.name(c.name)) + "/" +
               std::to_string(c.bits & 0xFFU);
        if (c.probe() != Probe::none) all.append("@").append(std::to_string(sweep.probes.decidedAt(p, c)));
        all += " ";
      }
    }
    out[std::string("candidates ").append(prefixOf(kind))] = all;
  }
  return out;
}

// The end of a cut from `s`, as the passes find it or at a random ASCII byte.
std::size_t cutEnd(const LiveText& live, std::size_t s, std::mt19937_64& rng) {
  switch (rng() % 3) {
    case 0:
      return braceScanEnd(LiveCursor(live, s));
    case 1:
      try {
        return statementScanEnd(LiveCursor(live, s), [] { throw std::runtime_error("line feed"); });
      } catch (const std::runtime_error&) {
        return braceScanEnd(LiveCursor(live, s));
      }
    default: {
      std::vector<std::size_t> ends;
      live.forEachLive(s + 1, live.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t p = b; p < e; ++p) {
          if (static_cast<unsigned char>(live.text[p]) < 0x80) ends.push_back(p + 1);
        }
      });
      return ends.empty() ? live.size() : ends[rng() % ends.size()];
    }
  }
}

TEST(QuietSeam, CutsAsTheSeamWindowDoes) {
  RandomJavaScript gen(53);
  std::mt19937_64 rng(59);
  int quiet = 0;
  int windowed = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (int k = 0; k < 4; ++k) text += gen.text();
    LiveText quickText(text);
    LiveText slowText(text);
    SweepState quick(quickText);
    SweepState slow(slowText);
    slow.quietSeams = false;
    const Kind walking = round % 3 == 0 ? Kind::functions : Kind::vars;
    if (round % 2 == 0) {
      quick.beginPass(walking);
      slow.beginPass(walking);
    }
    for (int cuts = 0; cuts < 16; ++cuts) {
      std::vector<std::size_t> starts;
      for (const Kind kind : kKinds) {
        const CandidateIndex::Blocks& blocks = quick.candidates.of(kind);
        for (std::size_t b = 0; b < blocks.blocks.size(); ++b) {
          for (const auto& stored : blocks.blocks[b])
            starts.push_back(CandidateIndex::Blocks::positionOf(b, stored));
        }
      }
      if (starts.empty()) break;
      const std::size_t s = starts[rng() % starts.size()];
      const std::size_t e = cutEnd(quickText, s, rng);
      const std::map<std::string, std::string> was = everything(quick);
      if (quick.cutAtQuietSeam(s, e)) {
        ++quiet;
      } else {
        ++windowed;
        quick.cut(s, e);
      }
      slow.cut(s, e);
      const std::string where = std::string("round ") + std::to_string(round) + " text [" + text + "] cut " +
                                std::to_string(cuts) + " [" + std::to_string(s) + ", " + std::to_string(e) +
                                ") live [" + quickText.liveBytes() + "]";
      ASSERT_EQ(quickText.liveBytes(), slowText.liveBytes()) << where;
      const std::map<std::string, std::string> now = everything(quick);
      ASSERT_EQ(now, everything(slow)) << where;
      for (std::uint32_t id = 0; id < quick.names.size(); ++id) {
        const std::string key = std::string("name ").append(quick.names.name(id));
        const auto before = was.find(key);
        const auto after = now.find(key);
        if (before == was.end() || after == now.end() || before->second == after->second) continue;
        EXPECT_NE(std::find(quick.touched.begin(), quick.touched.end(), id), quick.touched.end())
            << where << ": " << key << " changed, untouched";
      }
      quick.touched.clear();
      slow.touched.clear();
    }
  }
  // Both ways were taken many times.
  EXPECT_GT(quiet, 3000);
  EXPECT_GT(windowed, 3000);
}

}  // namespace
}  // namespace sweep
