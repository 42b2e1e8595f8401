// A cut whose seam is quiet: the live byte before the cut and the cut's last
// live byte are both bytes that no token, candidate or keyword look-back
// holds (or there is nothing live before the cut, or nothing after it). Then what stands
// on either side keeps its bytes, its bounds and its look-backs, and the cut
// only takes away what starts inside it: its tokens by where they stand, its
// candidates with what they took part in, and then the probes from before it
// that walked into it run again. A file of `var a=1;` statements, or of
// functions one per line, is cut this way at every walk; its seam window
// would read and count anew, and put back, the statement after the cut.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "deadsweep/candidate_index.h"
#include "deadsweep/character_rules.h"
#include "deadsweep/name_index.h"
#include "deadsweep/name_table.h"
#include "deadsweep/scans.h"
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

// One past the last live byte before `s`, a live byte, where `next` is the
// first dead stretch from `s` on: 0 where nothing before it is live.
std::size_t liveBefore(const LiveText& live, std::size_t s, LiveText::Stretches::const_iterator next) {
  const auto* previous = live.dead.previousOf(next);
  return previous != nullptr && previous->second == s ? previous->first : s;  // stretches are never adjacent
}

// A var candidate that a walk cutting `id` cuts from and that ends where
// its probe met a semicolon (or the end): a declaring token with no effect.
bool cutByItsProbe(const CandidateState& c, std::uint32_t id) {
  return c.name == id && c.declaration() && c.token() && c.probe() == Probe::noEffect;
}

// Lists a name in `touched` once in a row however many of its tokens and
// candidates go: the walk looks at it once.
struct Touched {
  std::vector<std::uint32_t>& out;
  std::uint32_t last = NameTable::kMissing;
  void operator()(std::uint32_t id) {
    if (id != last) out.push_back(id);
    last = id;
  }
};

// The candidates of `kind` in the live piece [from, to) out, with what
// forgetCandidate does for good, the counts' table at hand (`rows`).
template <Kind kind, class Row>
void takeOutCandidates(SweepState& sweep, Row* rows, std::size_t from, std::size_t to, Touched& touch) {
  CandidateIndex::Blocks& blocks = sweep.candidates.of(kind);
  if (blocks.size() == 0) return;
  blocks.eraseRange(from, to, [&](const CandidateIndex::Entry& taken) {
    const CandidateState& c = taken.state;
    CandidateIndex::forget(taken, sweep.names.state(kind, c.name), true);
    if (c.token()) --rows[c.name].of[static_cast<std::size_t>(declaringOf(kind))];
    if constexpr (kind == Kind::vars) {
      VarProbes::addCounts(sweep.names, c.name, c.probe(), -1);
      sweep.probes.dropped(taken.position, c);
    }
    touch(c.name);
  });
}

// What the quiet cut takes out of a live piece [from, to): its tokens and
// the candidates of both kinds, with the counts' table found once (`rows`),
// since nearly every cut of a file of short functions is one such piece and
// the take-out was half its instructions.
template <class Row>
void takeOut(SweepState& sweep, Row* rows, std::size_t from, std::size_t to, Touched& touch) {
  sweep.tokenPlaces.eraseRange(from, to, [&](std::uint32_t id) {
    --rows[id].of[NameIndex::kTokensAt];
    touch(id);
  });
  takeOutCandidates<Kind::functions>(sweep, rows, from, to, touch);
  takeOutCandidates<Kind::vars>(sweep, rows, from, to, touch);
}

// The take-out of a quiet cut [s, e) of several live pieces, from `next`,
// the first dead stretch after `s`, on. Aside from the one piece's, whose
// code it would otherwise crowd.
[[gnu::noinline]] void takeOutPieces(SweepState& sweep, std::size_t s, std::size_t e,
                                     LiveText::Stretches::const_iterator next, Touched& touch) {
  sweep.names.onCountRows([&](auto* rows) {
    sweep.live.forEachLiveFrom(
        s, e, next, [&](std::size_t from, std::size_t to) { takeOut(sweep, rows, from, to, touch); });
  });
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
  if (next != live.dead.end() && next->first < e && next->second >= e) {
    pieceTo = next->first;  // the cut ends in the first stretch it meets
  } else if (next != live.dead.end() && next->first < e) {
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
  const std::size_t before = liveBefore(live, s, next);  // one past the last live byte before the cut
  if (before > 0 && !quietByte(live.text[before - 1])) return false;

  Touched touch{touched};
  if (pieces == 1) {
    names.onCountRows([&](auto* rows) { takeOut(*this, rows, pieceFrom, pieceTo, touch); });
  } else {
    takeOutPieces(*this, s, e, next, touch);
  }
  live.cutFrom(s, e, next);
  probes.forgetPaths();
  // No candidate stands in [before, s), which is dead, nor before it when
  // nothing there is live.
  if (before > 0) probes.reprobeAcross(s, before, candidates.of(Kind::vars), names, touched);
  probes.refreshBlocks(candidates.of(Kind::vars));
  return true;
}

// A file of one var statement repeated is cut statement by statement, the
// walk coming back to the same name at every cut: nothing but that name's
// tokens and candidates goes, so it stays bad, and no other name's verdict
// or first declaration moves. Where the statements follow one another in
// the live text, each seam is quiet (a statement ends at its semicolon or
// the line feed after it, and the byte before the first is quiet), and no
// probe from before the first reaches it, the cuts leave what the one cut
// of all of them leaves; the tokens, candidates and report lines of the run
// are taken in one go.
std::size_t SweepState::quietRunEnd(std::uint32_t id, std::size_t s, std::size_t e, std::size_t until,
                                    std::size_t& times) {
  times = 1;
  if (!tokenPlaces.kept() || late.words.made()) return e;
  CandidateIndex::Blocks& vars = candidates.of(Kind::vars);
  std::size_t count = 0;   // statements of the run
  std::size_t runEnd = e;  // where the last of them ends
  // The statements from `s` on whose var candidates are all of `id`, each
  // cut from one that cutByItsProbe, the next one's standing where the cut
  // before it ends and before `until`, none ending past `limit`.
  // Up to the first dead stretch after `s`, a statement's cut ends right
  // after its probe's stop, or after the line feed there.
  const auto nextDead = live.firstAfter(s);
  const std::size_t gap = nextDead != live.dead.end() ? nextDead->first : live.size();
  const auto cutEndOf = [&](std::size_t from, const CandidateState& c) {
    const std::size_t stop = probes.decidedAt(from, c);
    if (stop + 2 >= gap) return endAfterLiveStop(live, stop);
    return stop + 1 + (static_cast<unsigned char>(live.text[stop + 1]) == kLineFeed ? 1 : 0);
  };
  const auto statements = [&](std::size_t limit) {
    count = 0;
    std::size_t from = s;  // the statement looked at
    std::size_t to = e;    // where its cut ends
    bool open = true;      // it may still be one of the run
    vars.forEachFrom(s, to + 1, [&](const CandidateIndex::Entry& c) -> std::size_t {
      if (c.position < to) {
        if (c.state.name != id || (c.position == from && !cutByItsProbe(c.state, id))) {
          open = false;
          return 0;
        }
        return to + 1;
      }
      open = false;
      if (to > limit) return 0;
      ++count;
      runEnd = to;
      if (c.position != to || c.position >= until || !cutByItsProbe(c.state, id)) return 0;
      from = c.position;
      to = cutEndOf(from, c.state);
      open = true;
      return to + 1;
    });
    if (open && to <= limit) {
      ++count;
      runEnd = to;
    }
  };
  statements(std::numeric_limits<std::size_t>::max());
  if (count < 2) return e;
  const std::size_t before = liveBefore(live, s, live.firstFrom(s));
  if (before > 0 && (!quietByte(live.text[before - 1]) || probes.anyBeforeReaches(s, before, vars))) return e;
  // No token of another name, nor a function candidate, may go with them.
  const std::size_t foreign =
      std::min(tokenPlaces.firstNotOf(s, runEnd, id), candidates.of(Kind::functions).firstIn(s, runEnd));
  if (foreign < runEnd) {
    statements(foreign);
    if (count < 2) return e;
  }
  times = count;
  return runEnd;
}

void SweepState::cutRun(std::uint32_t id, std::size_t s, std::size_t e) {
  if (!quietSeams) {
    cut(s, e);
    return;
  }
  // All that goes is of `id`, none of it with a probe that counts: its
  // counts go down by what the run held, and its positions in order, all
  // before `e` now, go at once.
  std::size_t tokens = 0;
  std::size_t declaring = 0;
  std::size_t all = 0;
  std::size_t declarations = 0;
  CandidateIndex::Blocks& vars = candidates.of(Kind::vars);
  const auto next = live.firstFrom(s);
  live.forEachLiveFrom(s, e, next, [&](std::size_t from, std::size_t to) {
    tokenPlaces.eraseRange(from, to, [&](std::uint32_t) { ++tokens; });
    vars.eraseRange(from, to, [&](const CandidateIndex::Entry& taken) {
      const CandidateState& c = taken.state;
      ++all;
      if (c.declaration()) ++declarations;
      if (c.token()) ++declaring;
      VarProbes::addCounts(names, id, c.probe(), -1);
    });
    probes.droppedAllIn(from, to);
  });
  names.add(id, Counted::tokens, -static_cast<long long>(tokens));
  names.add(id, Counted::declaringVars, -static_cast<long long>(declaring));
  NameState& n = names.state(Kind::vars, id);
  n.candidates.eraseAllBefore(all, e);
  n.declarations.eraseAllBefore(declarations, e);
  touched.push_back(id);
  live.cutFrom(s, e, next);
  probes.forgetPaths();
  probes.refreshBlocks(vars);
}

}  // namespace sweep
