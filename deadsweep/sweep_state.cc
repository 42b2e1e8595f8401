// One cut: the window's tokens and candidates taken away and added anew,
// and the probes that crossed the seam run again.
#include "deadsweep/sweep_state.h"

#include <algorithm>
#include <utility>

#include "common/huge_pages.h"

namespace sweep {
namespace {

// forEachKnownToken over the words that meet at a seam, mostly one or two
// short ones: byte by byte where they are few and ASCII, with no scan of
// whole blocks and no batch. The stretch's ends are where no token goes on.
// Each token looked at that way, found or not, is listed in `looked`.
template <class F>
void forEachKnownSeamToken(const NameTable& ids, std::string_view bytes, std::vector<SeamToken>& looked,
                           F&& f) {
  constexpr std::size_t kFew = 64;
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  looked.clear();
  if (bytes.size() > kFew || !std::all_of(bytes.begin(), bytes.end(), ascii)) {
    forEachKnownToken(ids, bytes, f);
    return;
  }
  const auto nameByte = [&](std::size_t at) { return isNameByte(static_cast<unsigned char>(bytes[at])); };
  for (std::size_t at = 0; at < bytes.size();) {
    if (!nameByte(at)) {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    while (end < bytes.size() && nameByte(end)) ++end;
    const std::string_view token = bytes.substr(at, end - at);
    const std::uint32_t id =
        ids.mayHold(token) ? ids.find(token, NameTable::hashOf(token)) : NameTable::kMissing;
    looked.push_back({at, end, id});
    if (id != NameTable::kMissing) f(at, id);
    at = end;
  }
}

}  // namespace

std::optional<std::pair<Probe, std::size_t>> SweepState::probeInWindow(std::size_t nameEnd) const {
  // Past the name, as a probe from a fresh quote state reads them.
  constexpr std::size_t kPast = 64;  // live bytes read past the window before the walk takes over
  const Piece& after = window.after;
  for (std::size_t k = nameEnd; k < after.bytes.size(); ++k) {
    const auto b = static_cast<unsigned char>(after.bytes[k]);
    if (isQuote(b)) return std::nullopt;
    if (const Probe p = probeDecidedBy(b); p != Probe::none) return std::make_pair(p, after.positionOf(k));
  }
  // The window ends at a live byte (or the text's end), which the cut left
  // live: the bytes from there up to the next dead stretch are in one run.
  const std::size_t from = window.to;
  const auto next = live.firstFrom(from);
  const std::size_t gap = next != live.dead.end() ? next->first : live.size();
  const std::size_t to = std::min(gap, from + kPast);
  for (std::size_t at = from; at < to; ++at) {
    const auto b = static_cast<unsigned char>(live.text[at]);
    if (isQuote(b)) return std::nullopt;
    if (const Probe p = probeDecidedBy(b); p != Probe::none) return std::make_pair(p, at);
  }
  if (to == live.size()) return std::make_pair(Probe::noEffect, live.size());
  return std::nullopt;
}

void SweepState::addCandidate(Kind kind, std::size_t position, CandidateState c, std::size_t nameEnd) {
  NameState& n = names.state(kind, c.name);
  if (c.token() && kind == Kind::vars) {
    if (c.probe() != Probe::none) {
      VarProbes::addCounts(names, c.name, c.probe(), 1);
    } else if (const auto decided = probeInWindow(nameEnd)) {
      probes.decided(position, c, names, decided->first, decided->second);
    } else {
      probes.probe(position, c, names);
    }
    probes.entered(position, c);
  }
  candidates.enter(kind, position, c, n);
  if (c.token()) names.add(c.name, declaringOf(kind), 1);
  touched.push_back(c.name);
}

void SweepState::noteGone(const CandidateIndex::Entry& e) {
  const std::uint32_t id = e.state.name;
  gone[index(e.state.kind())].push_back({e.position, e.state, false, {0, 0}});
  // Most go for good once the cut is made, which reads their names' counts
  // and states: of a name met once, far apart in tables of millions.
  names.prefetchCounts(id);
  __builtin_prefetch(&names.states[id]);
  // And a name the seam forms takes the id of one of them, whose slot in
  // the table it leaves (a cut of a file of seams waited for it): asked for
  // now, of those no report line keeps. Not of a long name, whose hash
  // costs more than the wait where few of them are renamed (long words
  // glued at seams).
  constexpr std::size_t kHashedAhead = 16;  // bytes: two steps of the hash
  if (seamMayFormNames && names.nameLength(id) <= kHashedAhead && (id >= reported.size() || !reported[id])) {
    NameTable::Hashed& h = gone[index(e.state.kind())].back().slotOf;
    h = NameTable::hashOf(names.name(id));
    names.ids.prefetchSlot(h);
  }
}

void SweepState::forgetCandidate(const Gone& g, bool forGood) {
  const CandidateState& c = g.state;
  NameState& n = names.state(c.kind(), c.name);
  CandidateIndex::forget({g.position, c}, n, forGood);
  if (c.token()) names.add(c.name, declaringOf(c.kind()), -1);
  VarProbes::addCounts(names, c.name, c.probe(), -1);
  probes.dropped(g.position, c);
  touched.push_back(c.name);
}

bool SweepState::nothingLeftOf(std::uint32_t id) const {
  // The name the walk cut at goes at nearly every cut: that test first.
  if ((id < reported.size() && reported[id]) || late.waitsToBeCounted(id)) return false;
  const NameCounts n = names.counts(id);
  if (n.tokens != 0 || n.declaring[0] != 0 || n.declaring[1] != 0 || n.effects != 0 || n.failures != 0)
    return false;
  for (const Kind kind : kKinds) {
    if (!std::as_const(names).state(kind, id).candidates.empty()) return false;
  }
  // Nor one of those that come, nor one freed already.
  return std::none_of(coming.begin(), coming.end(), [&](const Coming& c) { return c.state.name == id; }) &&
         std::none_of(freed.begin(), freed.end(), [&](const Freed& f) { return f.id == id; });
}

SweepState::Gone* SweepState::goneAt(Kind kind, std::size_t position, std::size_t nameEnd,
                                     std::size_t nameBegin, const Candidate& c) {
  // A candidate whose keyword and name stand in one run of the text, where a
  // candidate of the same kind and name length stood before the cut, with
  // its name ending at the same place were it one run too, has that one's
  // name: those bytes were live then as well, since a cut only takes bytes
  // away, and are the same.
  const std::size_t length = c.nameEnd - c.nameBegin;
  if (nameEnd - nameBegin != length) return nullptr;
  std::vector<Gone>& g = gone[index(kind)];
  const auto it = std::lower_bound(g.begin(), g.end(), position,
                                   [](const Gone& x, std::size_t p) { return x.position < p; });
  if (it == g.end() || it->position != position) return nullptr;
  const std::size_t wasLength = names.nameLength(it->state.name);
  if (wasLength != length || position + prefixOf(kind).size() + wasLength != nameEnd) return nullptr;
  return &*it;
}

// The order matters: the window and what goes are read from the live text
// as it is; the probes of what comes, and the re-runs, walk the live text as
// the cut leaves it, with no path remembered from before it; and a name new
// at the seam is counted only once all that comes is entered.
void SweepState::cut(std::size_t s, std::size_t e) {
  if (cutAtQuietSeam(s, e)) return;
  // No token, candidate or look-back outside the window changes. Once every
  // word's count is kept, the window passes every word that is counted.
  WordCounts& words = late.words;
  window.around(live, s, e, words.made() ? std::max(names.longest, WordCounts::kLongest) : names.longest);
  const SeamWindow::SeamWords seam = window.seamWords(s, e);
  // A name the seam forms (a candidate's name that meets the seam's words)
  // is looked up once the window's tokens and candidates have gone; its slot
  // in the large table is asked for now, so that the wait overlaps that work.
  seamMayFormNames = false;
  for (const Kind kind : kKinds) {
    const std::vector<Candidate>& found = window.found[index(kind)];
    std::vector<NameTable::Hashed>& hashes = seamHashes[index(kind)];
    hashes.assign(found.size(), {0, 0});  // no name's head is zero: not hashed
    for (std::size_t k = 0; k < found.size(); ++k) {
      const Candidate& c = found[k];
      if (c.nameBegin < seam.end && c.nameEnd > seam.begin) {
        hashes[k] = NameTable::hashOf(window.after.bytes.substr(c.nameBegin, c.nameEnd - c.nameBegin));
        names.ids.prefetch(hashes[k]);
        seamMayFormNames = true;
      }
    }
  }
  if (tokenPlaces.kept()) {
    for (const auto& [begin, end] : window.stretches) {
      tokenPlaces.eraseRange(std::max(begin, seam.from), std::min(end, seam.to), [&](std::uint32_t id) {
        names.add(id, Counted::tokens, -1);
        touched.push_back(id);
      });
    }
  } else {
    names.countTokens(window.before.bytes, -1, &touched);
  }
  if (words.made()) words.add(window.before.bytes, -1);
  // Candidates stand at live bytes only: dead stretches, which can be
  // long, are not looked at.
  for (std::vector<Gone>& g : gone) g.clear();
  for (const auto& [begin, end] : window.stretches) {
    for (const Kind kind : kKinds) {
      candidates.of(kind).eraseRange(begin, end,
                                     [&](const CandidateIndex::Entry& taken) { noteGone(taken); });
    }
  }

  live.cut(s, e);
  probes.forgetPaths();

  const Piece& after = window.after;
  if (tokenPlaces.kept()) {
    const std::string_view seamBytes = after.bytes.substr(seam.begin, seam.end - seam.begin);
    forEachKnownSeamToken(names.ids, seamBytes, seamTokens, [&](std::size_t begin, std::uint32_t id) {
      names.add(id, Counted::tokens, 1);
      touched.push_back(id);
      if (!late.waitsToBeCounted(id)) tokenPlaces.insert(after.positionOf(seam.begin + begin), id);
    });
  } else {
    seamTokens.clear();
    names.countTokens(after.bytes, 1, &touched);
  }
  if (words.made()) {
    words.add(after.bytes, 1);
    words.cutLongWords(window, live);
  }
  bool askedFor = false;  // a walk of this pass may ask for a name that waits
  for (const Kind kind : kKinds) {
    const std::vector<Candidate>& found = window.found[index(kind)];
    for (std::size_t k = 0; k < found.size(); ++k) {
      const Candidate& c = found[k];
      const std::size_t position = after.positionOf(c.begin);
      const std::size_t nameEnd = after.positionOf(c.nameEnd - 1) + 1;
      Gone* was = goneAt(kind, position, nameEnd, after.positionOf(c.nameBegin), c);
      std::uint32_t id = NameTable::kMissing;
      if (was != nullptr) {
        id = was->state.name;
      } else {
        const std::string_view name = after.bytes.substr(c.nameBegin, c.nameEnd - c.nameBegin);
        NameTable::Hashed& hashed = seamHashes[index(kind)][k];
        if (hashed.head == 0) hashed = NameTable::hashOf(name);
        // A name that is a whole seam token was looked up just now, with the
        // table as it still is.
        const auto token = std::find_if(seamTokens.begin(), seamTokens.end(), [&](const SeamToken& t) {
          return seam.begin + t.begin == c.nameBegin && seam.begin + t.end == c.nameEnd;
        });
        if (token != seamTokens.end()) {
          id = token->id;
        } else if (names.ids.mayHold(name)) {
          id = names.ids.find(name, hashed);
        }
        // A name the table does not hold is entered once what goes is
        // forgotten, in the room of a name that goes with it, if one does.
        if (id == NameTable::kMissing) newNames.push_back({coming.size(), name, hashed});
      }
      CandidateState state = CandidateState::of(kind, id, c.declaration, c.token);
      if (was != nullptr && c.token && probes.unchangedBy(s, e, position, was->state)) {
        state.setProbe(was->state.probe(), was->state.decidedAfter());
      }
      // The same candidate as before, in every count it takes part in?
      const bool asItWas = was != nullptr && state.bits == was->state.bits;
      if (asItWas) was->back = true;
      coming.push_back({position, state, asItWas, c.nameEnd});
      const bool waits = id == NameTable::kMissing || late.waitsToBeCounted(id);
      askedFor = askedFor || (waits && (!walking || (c.declaration && kind == *walking)));
    }
  }
  // What goes is forgotten before what comes is entered: a name that stood
  // in one place and comes to stand in another keeps one place.
  for (const std::vector<Gone>& g : gone) {
    for (const Gone& x : g) {
      if (x.back) continue;
      forgetCandidate(x);
      if (!newNames.empty() && nothingLeftOf(x.state.name)) freed.push_back({x.state.name, x.slotOf});
    }
  }
  bool entered = false;
  for (const NewName& n : newNames) {
    // Two candidates of the window may form the same name.
    std::uint32_t id =
        entered && names.ids.mayHold(n.bytes) ? names.ids.find(n.bytes, n.hashed) : NameTable::kMissing;
    if (id == NameTable::kMissing) {
      if (!freed.empty()) {
        const Freed f = freed.back();
        freed.pop_back();
        id = f.id;
        names.rename(id, f.hashed.head != 0 ? f.hashed : NameTable::hashOf(names.name(id)), n.bytes,
                     n.hashed);
      } else {
        bool added = false;
        id = names.intern(n.bytes, n.hashed, added);
        if (names.size() > TokenStore::kMostNames) tokenPlaces.drop();
      }
      late.add(id);  // its tokens elsewhere were never counted, nor placed
      entered = true;
    }
    coming[n.coming].state.name = id;
  }
  newNames.clear();
  freed.clear();
  for (const Coming& c : coming) {
    if (c.asItWas) {
      candidates.of(c.state.kind()).insert(c.position, c.state);
    } else {
      addCandidate(c.state.kind(), c.position, c.state, c.nameEnd);
    }
  }
  coming.clear();
  // Counted once all that comes is entered; from then on the count of every
  // word is kept, since the walks may ask again after any cut.
  if (askedFor) late.countAll(names, live, tokenPlaces, true);

  probes.reprobeAcross(s, window.from, candidates.of(Kind::vars), names, touched);
  probes.refreshBlocks(candidates.of(Kind::vars));
}

void SweepState::beginPass(Kind kind) {
  // What the first count and the first pass left is free in the heaps,
  // where the second pass's first tables (its queue, the tokens of the
  // names that waited) would not all land: given back, the run does not
  // hold both, and a file of many names had its peak there. Not at later
  // passes: what they free is mostly what their cuts made, which the
  // write-back's copies take again (a file of one long string cut whole
  // made those pages anew, a fifth of its run).
  if (walking && !heapsGivenBack) {
    giveBackFreeHeapPages();
    heapsGivenBack = true;
  }
  walking = kind;
  late.countAll(names, live, tokenPlaces, false);
}

}  // namespace sweep
