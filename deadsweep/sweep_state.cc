// One cut: the window's tokens and candidates taken away and added anew,
// and the probes that crossed the seam run again.
#include "deadsweep/sweep_state.h"

#include <algorithm>

namespace sweep {

void SweepState::addCandidate(Kind kind, std::size_t position, CandidateState c, NameState& n,
                              bool firstScan) {
  if (c.token() && kind == Kind::vars) {
    probes.probe(position, c, n);
    if (!firstScan) probes.entered(position, c);
  }
  candidates.enter(kind, position, c, n, firstScan);
  if (!firstScan) touched.push_back(c.name);
}

void SweepState::forgetCandidate(const CandidateIndex::Entry& e) {
  const CandidateState& c = e.state;
  NameState& n = names.states[c.name];
  CandidateIndex::forget(e, n);
  VarProbes::addCounts(n, c.probe(), -1);
  probes.dropped(e.position, c);
  touched.push_back(c.name);
}

// The order matters: the window and what goes are read from the live text
// as it is; the probes of what comes, and the re-runs, walk the live text as
// the cut leaves it, with no path remembered from before it; and a name new
// at the seam is counted only once all that comes is entered.
void SweepState::cut(std::size_t s, std::size_t e) {
  // No token, candidate or look-back outside the window changes. Once every
  // word's count is kept, the window passes every word that is counted.
  window.around(live, s, e, words.made() ? std::max(names.longest, WordCounts::kLongest) : names.longest);
  names.countTokens(window.before.bytes, -1, &touched);
  if (words.made()) words.add(window.before.bytes, -1);
  // Candidates stand at live bytes only: dead stretches, which can be
  // long, are not looked at.
  for (const auto& [begin, end] : window.stretches) {
    for (const Kind kind : kKinds) {
      candidates.of(kind).eraseRange(begin, end,
                                     [&](const CandidateIndex::Entry& gone) { forgetCandidate(gone); });
    }
  }

  live.cut(s, e);
  probes.forgetPaths();

  const Piece& after = window.after;
  names.countTokens(after.bytes, 1, &touched);
  if (words.made()) words.add(after.bytes, 1);
  newNames.clear();
  for (const Kind kind : kKinds) {
    for (const Candidate& c : window.found[index(kind)]) {
      bool added = false;
      const std::uint32_t id = names.intern(after.bytes.substr(c.nameBegin, c.nameEnd - c.nameBegin), added);
      if (added) newNames.push_back(id);
      addCandidate(kind, after.positionOf(c.begin), CandidateState::of(kind, id, c.declaration, c.token),
                   names.states[id], false);
    }
  }
  // A name first met at the seam: its tokens were not counted before. The
  // first time, every word of the live text is counted, and kept counted.
  if (!newNames.empty()) {
    if (!words.made()) words.make(live.liveBytes());
    longNewNames.clear();
    for (const std::uint32_t id : newNames) {
      const std::string_view name = names.name(id);
      if (name.size() <= WordCounts::kLongest) {
        names.tokens[id] = words.of(name);
      } else {
        longNewNames.push_back(id);
      }
    }
    if (!longNewNames.empty()) names.recount(longNewNames, live.liveBytes());
  }

  probes.reprobeAcross(s, window.from, candidates.of(Kind::vars), names, touched);
  probes.refreshBlocks(candidates.of(Kind::vars));
}

}  // namespace sweep
