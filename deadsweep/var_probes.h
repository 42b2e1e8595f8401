// VarProbes: the side-effect probe of every declaring var token over the
// live text, kept up to date at every cut. A probe walks from the token's
// keyword to the first ';', '(' or line feed outside quotes; paths long from
// a quote on are remembered until the next cut, and the span each probe
// walked is kept per block of the text, raised as probes come and counted
// anew only when the one that gave it goes, so that a cut re-runs only the
// probes whose path reached its seam.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "deadsweep/candidate_index.h"
#include "deadsweep/live_text.h"
#include "deadsweep/name_index.h"

namespace sweep {

// Max of the probes' decision positions per block of the text, as a segment
// tree, so that the probes whose path reaches a seam are found without
// looking at the others.
struct ProbeSpans {
  static constexpr unsigned kBlockBits = CandidateIndex::Blocks::kBlockBits;
  std::size_t leaves = 1;
  std::vector<std::size_t> maxDecided;  // 0: no probe below

  explicit ProbeSpans(std::size_t textSize) {
    while (leaves < (textSize >> kBlockBits) + 1) leaves *= 2;
    maxDecided.assign(2 * leaves, 0);
  }
  std::size_t of(std::size_t block) const { return maxDecided[leaves + block]; }
  void set(std::size_t block, std::size_t value) {
    std::size_t i = leaves + block;
    maxDecided[i] = value;
    // Above a node that keeps its value, every node keeps its value.
    for (i /= 2; i > 0; i /= 2) {
      const std::size_t max = std::max(maxDecided[2 * i], maxDecided[2 * i + 1]);
      if (maxDecided[i] == max) break;
      maxDecided[i] = max;
    }
  }
  // Blocks up to `lastBlock` holding a probe decided at or after `at` (> 0),
  // in order. The few that reach a seam mostly lie right before it: the
  // search goes up from `lastBlock`, looking into a subtree to its left only
  // where one of them reaches.
  bool anyReaches(std::size_t at) const { return maxDecided[1] >= at; }
  // Inlined where the seam's re-runs ask, at nearly every cut of a text of
  // vars; the quiet run's rare question takes it too.
  [[gnu::always_inline]] void blocksReaching(std::size_t at, std::size_t lastBlock,
                                             std::vector<std::size_t>& out) const {
    if (!anyReaches(at)) return;
    const std::size_t first = out.size();
    std::size_t i = leaves + lastBlock;
    if (maxDecided[i] >= at) out.push_back(lastBlock);
    for (; i > 1; i /= 2) {
      if ((i & 1) != 0 && maxDecided[i - 1] >= at) collect(i - 1, at, out);
    }
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  }

 private:
  // The blocks under `node` (whose maximum reaches `at`) that reach `at`.
  void collect(std::size_t node, std::size_t at, std::vector<std::size_t>& out) const {
    if (node >= leaves) {
      out.push_back(node - leaves);
      return;
    }
    for (const std::size_t child : {2 * node, 2 * node + 1}) {
      if (maxDecided[child] >= at) collect(child, at, out);
    }
  }
};

struct VarProbes {
  const LiveText& live;
  ProbeSpans spans;  // over the var candidates

  explicit VarProbes(const LiveText& text) : live(text), spans(text.size()) {}

  // The probe of a declaring var token whose keyword stands at `from`, over
  // the live text: a semicolon says no side effect, an opening parenthesis
  // says one, a line feed fails, all outside quotes; the end says none.
  // Gives the result and the byte that decided it (the text's size at its
  // end).
  std::pair<Probe, std::size_t> walk(std::size_t from) {
    // While no cut is made (the first count probes every declaring token),
    // most probes decide a few bytes on, before any quote: those bytes are
    // read straight from the text, here, where the first count's call
    // costs no more than they. The walk goes on from a quote, or from where
    // that read ends: no quote opened before. The keyword and its blank
    // hold no byte the probe stops at. (Where a cut joined them, dead bytes
    // stand between: the walk then starts no further on in the live bytes.)
    std::size_t start = std::min(live.size(), from + prefixOf(Kind::vars).size());
    if (live.dead.empty()) {
      const std::size_t end = std::min(live.size(), from + kQuickBytes);
      while (start < end && !kStopsOrQuotes[static_cast<unsigned char>(live.text[start])]) ++start;
      if (start < end) {
        const Probe p = probeDecidedBy(static_cast<unsigned char>(live.text[start]));
        if (p != Probe::none) return {p, start};
      }
    }
    return walkOn(start);
  }

  // Probes a candidate `c` at `position` that is a declaring var token, and
  // counts its result for its name in `names`.
  void probe(std::size_t position, CandidateState& c, NameIndex& names) {
    const auto [result, decidedAt] = walk(position);
    decided(position, c, names, result, decidedAt);
  }
  // The same, where the walk is known to give `result` at `decidedAt`.
  void decided(std::size_t position, CandidateState& c, NameIndex& names, Probe result,
               std::size_t decidedAt) {
    keep(position, c, result, decidedAt);
    addCounts(names, c.name, result, 1);
  }
  static void addCounts(NameIndex& names, std::uint32_t id, Probe p, long long delta) {
    if (p == Probe::effect) names.add(id, Counted::effects, delta);
    if (p == Probe::fails) names.add(id, Counted::failures, delta);
  }
  // The byte that decided the probe of `c` at `position`.
  std::size_t decidedAt(std::size_t position, const CandidateState& c) const {
    const std::uint32_t after = c.decidedAfter();
    return after == CandidateState::kFar ? far.at(position) : position + after;
  }

  // Whether the probe `c` of a candidate at `position`, made before a cut
  // [s, e), read only bytes the cut leaves as they were, all after it or
  // all before it: a probe of the same candidate after the cut says the same.
  bool unchangedBy(std::size_t s, std::size_t e, std::size_t position, const CandidateState& c) const {
    return c.probe() != Probe::none && (position >= e || decidedAt(position, c) < s);
  }

  // Takes the far decisions of `other`, which probed candidates of another
  // stretch of the same text in the first count.
  void takeFarOf(VarProbes& other) { far.merge(other.far); }

  // A cut was made: the remembered paths may cross it. Those remembered
  // before are of no use from now on: once they are many, they go, so that
  // the memo holds about as many as one cut's walks keep.
  void forgetPaths() {
    ++generation;
    if (memo.size() > kMemoMost + live.size() / kMemoEvery) memo.clear();
  }

  // A probed candidate `c` at `position` came, after the text was first
  // counted, or went: the spans of its block take it in.
  void entered(std::size_t position, const CandidateState& c);
  void dropped(std::size_t position, const CandidateState& c);
  // Every probed candidate in [from, to) went: its blocks are looked at again.
  void droppedAllIn(std::size_t from, std::size_t to) {
    for (std::size_t block = blockOf(from); from < to && block <= blockOf(to - 1); ++block) {
      if (dirtyBlocks.empty() || dirtyBlocks.back() != block) dirtyBlocks.push_back(block);
    }
  }
  // Inline, as every cut asks, and in a text with few var probes mostly
  // finds nothing to do.
  void refreshBlocks(CandidateIndex::Blocks& vars) {
    if (!dirtyBlocks.empty()) refreshDirtyBlocks(vars);
  }
  void refreshBlock(CandidateIndex::Blocks& vars, std::size_t block);

  // Whether the probe of a var token before `windowStart` decides at or
  // after `s`: a cut at `s` would run it again. The spans rule out most
  // blocks; those they leave are looked into.
  bool anyBeforeReaches(std::size_t s, std::size_t windowStart, CandidateIndex::Blocks& vars);

  // Runs again the probes of var tokens before `windowStart` whose path
  // reached the seam at `s`: only they can see different bytes now. Their
  // names go to `touched`. Where no block is dirty and no probe anywhere
  // reaches `s` (every cut of a text without vars), there is nothing to do.
  void reprobeAcross(std::size_t s, std::size_t windowStart, CandidateIndex::Blocks& vars, NameIndex& names,
                     std::vector<std::uint32_t>& touched) {
    if (dirtyBlocks.empty() && !spans.anyReaches(s + 1)) return;
    reprobeReaching(s, windowStart, vars, names, touched);
  }

 private:
  // Probe paths met in the current text: the result and deciding byte of a
  // path from a quote reached outside quotes. Valid for one generation, that
  // is until the next cut.
  struct Memo {
    std::uint64_t generation;
    Probe result;
    std::size_t decidedAt;
  };
  std::unordered_map<std::size_t, Memo> memo;
  // The bytes at which a probe outside quotes stops or opens a quote.
  static constexpr std::array<bool, 256> kStopsOrQuotes = [] {
    std::array<bool, 256> table{};
    for (const unsigned char b : kProbeStops) table[b] = true;
    return table;
  }();
  // The walk from `start` on, which no quote before it holds open.
  std::pair<Probe, std::size_t> walkOn(std::size_t start);
  static constexpr std::size_t kQuickBytes = 64;  // read straight from the text before the walk
  static constexpr std::size_t kMemoFrom = 512;
  static constexpr std::size_t kMemoEvery = 64;  // bytes between the quotes kept of one path
  static constexpr std::size_t kMemoMost =
      4096;  // paths kept before stale ones go, and one per kMemoEvery bytes
  static std::size_t blockOf(std::size_t position) { return position >> ProbeSpans::kBlockBits; }
  void refreshDirtyBlocks(CandidateIndex::Blocks& vars);
  void reprobeReaching(std::size_t s, std::size_t windowStart, CandidateIndex::Blocks& vars, NameIndex& names,
                       std::vector<std::uint32_t>& touched);
  // Calls f(block, entry, position, decided) for each probed var token
  // before `windowStart` whose probe decided at or after `s`, in order,
  // until f gives false: the spans rule out most blocks, those they leave
  // are looked into.
  template <class F>
  void forEachReaching(std::size_t s, std::size_t windowStart, CandidateIndex::Blocks& vars, F&& f) {
    reaching.clear();
    spans.blocksReaching(s + 1, blockOf(windowStart), reaching);
    for (const std::size_t block : reaching) {
      for (CandidateIndex::Blocks::Stored& e : vars.blocks[block]) {
        const std::size_t position = CandidateIndex::Blocks::positionOf(block, e);
        if (position >= windowStart) break;
        if (e.state.probe() == Probe::none) continue;
        const std::size_t decided = decidedAt(position, e.state);
        if (decided >= s && !f(block, e, position, decided)) return;
      }
    }
  }
  void keep(std::size_t position, CandidateState& c, Probe result, std::size_t decidedAt) {
    const std::size_t after = decidedAt - position;
    if (after >= CandidateState::kFar) {
      far[position] = decidedAt;
      c.setProbe(result, CandidateState::kFar);
    } else {
      c.setProbe(result, static_cast<std::uint32_t>(after));
    }
  }  // bytes from a quote to the deciding byte
  std::uint64_t generation = 0;
  std::vector<std::size_t> dirtyBlocks;  // whose spans may be less than they say
  // Where the probes decided that lie kFar or more bytes on, by position:
  // a probe is walked again there before its entry is read.
  std::unordered_map<std::size_t, std::size_t> far;
  std::vector<std::size_t> visited;   // quotes one probe walk passed, for the memo
  std::vector<std::size_t> reaching;  // blocks whose probes reach a seam, room kept
};

}  // namespace sweep
