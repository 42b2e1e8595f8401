// A cut whose seam is quiet: the live byte before the cut and the cut's last
// live byte are both bytes that no token, candidate or keyword look-back
// holds (or there is nothing live before the cut, or nothing after it). Then what stands
// on either side keeps its bytes, its bounds and its look-backs, and the cut
// only takes away what starts inside it: its tokens by where they stand, its
// candidates with what they took part in, and then the probes from before it
// that walked into it run again. A file of `var a=1;` statements, or of
// functions one per line, is cut this way at every walk; its seam window
// would read and count anew, and put back, the statement after the cut.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "deadsweep/candidate_index.h"
#include "deadsweep/character_rules.h"
#include "deadsweep/name_index.h"
#include "deadsweep/name_table.h"
#include "deadsweep/sweep_state.h"
#include "deadsweep/var_probes.h"

namespace sweep {
namespace {

// An ASCII byte outside the name class other than the blank: a name ends
// before it, and a keyword with its blank cannot hold it.
bool quietByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x80 && b != kBlank && !isNameByte(b);
}

}  // namespace

bool SweepState::cutAtQuietSeam(std::size_t s, std::size_t e) {
  // While the store is kept it says which tokens stand in the cut; once
  // every word's count is kept, each cut's words are counted from its bytes.
  if (!quietSeams || !tokenPlaces.kept() || late.words.made()) return false;
  // The cut's bytes, which may hold stretches cut before, are looked at
  // only where they are live: a cut whose scan ran on past a line feed
  // over what the walks cut before reaches to the end of that. Most cuts
  // are live throughout.
  const auto next = live.firstFrom(s);  // the first dead stretch from `s` on
  // The live pieces of the cut: mostly one, the whole cut, or the bytes
  // before a stretch cut before that it runs to the end of (a walk that
  // goes backwards cuts each statement up to the last one it cut).
  std::size_t pieceFrom = s;
  std::size_t pieceTo = e;  // one past the cut's last live byte, where it has one piece
  std::size_t pieces = 1;
  if (next != live.dead.end() && next->first < e) {
    pieces = 0;
    // `s` is live: `next` is the first dead stretch after it.
    live.forEachLiveFrom(s, e, next, [&](std::size_t from, std::size_t to) {
      if (pieces++ == 0) pieceFrom = from;
      pieceTo = to;
    });
  }
  const std::size_t liveEnd = pieceTo;
  // The byte at the end of a cut to the end of the text does not matter.
  if (e < live.size() && !quietByte(live.text[liveEnd - 1])) return false;
  std::size_t before = s;  // one past the last live byte before the cut
  if (next != live.dead.begin()) {
    const auto previous = std::prev(next);
    if (previous->second == s) before = previous->first;  // stretches are never adjacent
  }
  if (before > 0 && !quietByte(live.text[before - 1])) return false;

  // A name comes once in a row in `touched` however many of its tokens and
  // candidates go: the walk looks at it once.
  std::uint32_t lastTouched = NameTable::kMissing;
  const auto touch = [&](std::uint32_t id) {
    if (id != lastTouched) touched.push_back(id);
    lastTouched = id;
  };
  const auto takeOut = [&](std::size_t from, std::size_t to) {
    tokenPlaces.eraseRange(from, to, [&](std::uint32_t id) {
      names.add(id, Counted::tokens, -1);
      touch(id);
    });
    for (const Kind kind : kKinds) {
      // What forgetCandidate does, for good, with no look-up of its kind.
      candidates.of(kind).eraseRange(from, to, [&](const CandidateIndex::Entry& taken) {
        const CandidateState& c = taken.state;
        CandidateIndex::forget(taken, names.state(kind, c.name), true);
        if (c.token()) names.add(c.name, declaringOf(kind), -1);
        if (kind == Kind::vars) {
          VarProbes::addCounts(names, c.name, c.probe(), -1);
          probes.dropped(taken.position, c);
        }
        touch(c.name);
      });
    }
  };
  if (pieces == 1) {
    takeOut(pieceFrom, pieceTo);
  } else {
    live.forEachLiveFrom(s, e, next, takeOut);
  }
  live.cutFrom(s, e, next);
  probes.forgetPaths();
  // No candidate stands in [before, s), which is dead, nor before it when
  // nothing there is live.
  if (before > 0) probes.reprobeAcross(s, before, candidates.of(Kind::vars), names, touched);
  probes.refreshBlocks(candidates.of(Kind::vars));
  return true;
}

}  // namespace sweep
