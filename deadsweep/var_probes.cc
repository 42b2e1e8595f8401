// The probe walk with its memo, and the re-runs at a seam.
#include "deadsweep/var_probes.h"

#include <algorithm>
#include <array>

#include "deadsweep/character_rules.h"
#include "deadsweep/scans.h"

namespace sweep {

std::pair<Probe, std::size_t> VarProbes::walkOn(std::size_t start) {
  visited.clear();
  QuoteTracker quotes;
  Probe result = Probe::noEffect;
  std::size_t decidedAt = live.size();
  for (LiveCursor c(live, start); !c.done(); c.advance()) {
    skipToWhatMatters(c, quotes, kProbeStops);
    if (c.done()) break;
    const unsigned char b = c.byte();
    if (quotes.openQuote == 0) {
      if (const Probe p = probeDecidedBy(b); p != Probe::none) {
        result = p;
        decidedAt = c.position();
        break;
      }
      if (isQuote(b)) {
        const auto m = memo.find(c.position());
        if (m != memo.end() && m->second.generation == generation) {
          result = m->second.result;
          decidedAt = m->second.decidedAt;
          break;
        }
        if (visited.empty() || c.position() - visited.back() >= kMemoEvery) visited.push_back(c.position());
      }
    }
    quotes.outside(b);
  }
  // Only paths that are long from a quote on are worth keeping: walking a
  // short one again costs less than keeping it, and most paths are short.
  // Of a long one, a quote every kMemoEvery bytes is kept: a later probe
  // that joins the path meets one of them within that many bytes, and a
  // path over a quote every few bytes keeps no entry per quote.
  for (const std::size_t at : visited) {
    if (decidedAt - at < kMemoFrom) break;
    memo[at] = {generation, result, decidedAt};
  }
  return {result, decidedAt};
}

void VarProbes::entered(std::size_t position, const CandidateState& c) {
  if (c.probe() == Probe::none) return;
  const std::size_t reach = decidedAt(position, c) + 1;
  if (reach > spans.of(blockOf(position))) spans.set(blockOf(position), reach);
}

// Only the probe that gave its block's span can make it smaller by going. A
// long cut drops the probes of its blocks one after another: each block is
// listed once.
void VarProbes::dropped(std::size_t position, const CandidateState& c) {
  if (c.probe() == Probe::none) return;
  const std::size_t block = blockOf(position);
  if (decidedAt(position, c) + 1 < spans.of(block)) return;
  if (dirtyBlocks.empty() || dirtyBlocks.back() != block) dirtyBlocks.push_back(block);
}

void VarProbes::refreshDirtyBlocks(CandidateIndex::Blocks& vars) {
  std::sort(dirtyBlocks.begin(), dirtyBlocks.end());
  dirtyBlocks.erase(std::unique(dirtyBlocks.begin(), dirtyBlocks.end()), dirtyBlocks.end());
  for (const std::size_t block : dirtyBlocks) refreshBlock(vars, block);
  dirtyBlocks.clear();
}

void VarProbes::refreshBlock(CandidateIndex::Blocks& vars, std::size_t block) {
  std::size_t max = 0;
  for (const CandidateIndex::Blocks::Stored& e : vars.blocks[block]) {
    if (e.state.probe() != Probe::none) {
      max = std::max(max, decidedAt(CandidateIndex::Blocks::positionOf(block, e), e.state) + 1);
    }
  }
  spans.set(block, max);
}

bool VarProbes::anyBeforeReaches(std::size_t s, std::size_t windowStart, CandidateIndex::Blocks& vars) {
  if (windowStart == 0 || !spans.anyReaches(s + 1)) return false;
  bool any = false;
  forEachReaching(s, windowStart, vars, [&](std::size_t, const auto&, std::size_t, std::size_t) {
    any = true;
    return false;
  });
  return any;
}

void VarProbes::reprobeReaching(std::size_t s, std::size_t windowStart, CandidateIndex::Blocks& vars,
                                NameIndex& names, std::vector<std::uint32_t>& touched) {
  refreshBlocks(vars);
  if (windowStart == 0) return;  // no probe stands before the window
  forEachReaching(
      s, windowStart, vars,
      [&](std::size_t block, CandidateIndex::Blocks::Stored& e, std::size_t position, std::size_t before) {
        CandidateState& c = e.state;
        addCounts(names, c.name, c.probe(), -1);
        const auto [result, now] = walk(position);
        keep(position, c, result, now);
        addCounts(names, c.name, result, 1);
        touched.push_back(c.name);
        const std::size_t span = spans.of(block);
        if (now + 1 > span) {
          spans.set(block, now + 1);
        } else if (now < before && before + 1 >= span) {
          dirtyBlocks.push_back(block);
        }
        return true;
      });
}

}  // namespace sweep
