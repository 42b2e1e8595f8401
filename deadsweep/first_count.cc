// The first count of a sweep: every candidate of the text entered with its
// name, every declaring var token probed, every token counted. From
// kTwoThreadsFrom bytes on it takes two threads: the var candidates are
// entered into a name index of their own while the function ones are
// entered, then merged, and the tokens of the two halves of the text are
// counted at once. What entering var candidates touches (their blocks, the
// probes' memo, the live text's look-up) no function candidate touches.
#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "deadsweep/both_at_once.h"
#include "deadsweep/pages_ahead.h"
#include "deadsweep/sweep_state.h"
#include "deadsweep/text_scan.h"

namespace sweep {
namespace {

constexpr std::size_t kTwoThreadsFrom = std::size_t{256} * 1024;

// The names whose table of 16-byte slots fills one 2 MiB page.
constexpr std::size_t kVarNamesInAHugePage =
    NameTable::namesFor((std::size_t{2} << 20) / sizeof(NameTable::Slot));

// The second thread allocates from an arena of its own, which the C library
// grows by a system call a few pages at a time: hundreds of calls on a 16
// MiB file, thousands on 64 MiB, each of which holds up the page faults of
// the other thread while it changes the address space. While two threads
// count, every heap grows by this much more than it is asked, which makes
// those calls a handful; pages still cost nothing until they are touched.
// Afterwards the C library's own step is back: kept, the large one would
// also keep that much memory that was freed, touched, in each heap.
constexpr int kHeapGrowsBy = 16 << 20;
constexpr int kHeapGrowsByOtherwise = 128 << 10;  // the C library's own, as its manual gives it

struct HeapsGrowInLargeSteps {
  HeapsGrowInLargeSteps() { setHeapStep(kHeapGrowsBy); }
  ~HeapsGrowInLargeSteps() { setHeapStep(kHeapGrowsByOtherwise); }
  HeapsGrowInLargeSteps(const HeapsGrowInLargeSteps&) = delete;
  HeapsGrowInLargeSteps& operator=(const HeapsGrowInLargeSteps&) = delete;

  static void setHeapStep([[maybe_unused]] int bytes) {
#if defined(__GLIBC__)
    ::mallopt(M_TOP_PAD, bytes);
#endif
  }
};

// The tables that entering the function candidates into `names` fills, for
// about `expected` names: the names' states, counts, lengths and views front to back,
// the name table anywhere.
void tablesOf(NameIndex& names, std::size_t expected, PagesAhead& ahead) {
  names.reserve(expected);
  const auto chunked = [&](const auto& v) {
    using T = std::remove_reference_t<decltype(v[0])>;
    for (std::size_t k = 0; k < v.chunks.size(); ++k) {
      if (v.chunks[k].size == 0) continue;  // small, from the heap
      ahead.tables.push_back({.data = static_cast<const char*>(v.chunks[k].data),
                              .bytes = v.chunks[k].size,
                              .elementSize = sizeof(T),
                              .first = ChunkedVector<T>::chunkStart(k)});
    }
  };
  chunked(names.states);
  const auto sequential = [&](const auto& v) {
    using T = typename std::remove_reference_t<decltype(v)>::value_type;
    ahead.tables.push_back({.data = reinterpret_cast<const char*>(v.data()),
                            .bytes = v.capacity() * sizeof(T),
                            .elementSize = sizeof(T),
                            .first = v.size()});
  };
  sequential(names.narrowCounts);
  sequential(names.wideCounts);
  sequential(names.lengths);
  sequential(names.ids.names.where);
  const ZeroedMemory& slots = names.ids.slots.memory;
  if (slots.size > 0) {
    ahead.tables.push_back(
        {.data = static_cast<const char*>(slots.data), .bytes = slots.size, .anywhere = true});
  }
}

// Whether two names hold the same bytes. A file of distinct names makes
// this test at every candidate and finds them different, mostly by their
// length or their last byte (generated names are numbered at their end):
// those are looked at before the bytes are compared.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.empty() || (a.back() == b.back() && a == b);
}

}  // namespace

SweepState::SweepState(LiveText& text) : SweepState(text, expectedNames(text.text)) {}

SweepState::SweepState(LiveText& text, const ExpectedNames& expected)
    : live(text),
      names(expected.most(), text.text),
      candidates(text.size()),
      probes(text),
      tokenPlaces(text.size()) {
  countWholeText(expected);
}

void SweepState::countWholeText(const ExpectedNames& expected) {
  const std::string_view text = live.text;
  if (text.size() < kTwoThreadsFrom) {
    enterCandidates(Kind::functions, names);
    enterCandidates(Kind::vars, names);
    keepTokenPlacesIfTheyFit();
    TokenStore::Appender places(tokenPlaces);
    countAndPlace(text, 0, nullptr, places);
    places.finish();
  } else {
    const HeapsGrowInLargeSteps whileTwoThreadsCount;
    {
      // Gone once merged: a file of var statements holds as many names as
      // the sweep's index. Its table is never smaller than a huge page: a
      // smaller one is read before it is written, a page at a time, and each
      // page's first write, made while the other thread runs, stops that
      // thread to flush its address translations (128 times on a 16 MiB file).
      NameIndex vars(std::max(expected.vars, kVarNamesInAHugePage), text);
      // Once its own candidates are in (at once, in a file of functions
      // only), the second thread makes the pages that the first will touch.
      PagesAhead ahead;
      tablesOf(names, expected.functions, ahead);
      bothAtOnce(
          [&] {
            try {
              enterCandidates(Kind::functions, names, &ahead);
            } catch (...) {
              ahead.done();
              throw;
            }
            ahead.done();
          },
          [&] {
            enterCandidates(Kind::vars, vars);
            ahead.makeUntilDone();
          });
      mergeVarNames(vars);
    }
    keepTokenPlacesIfTheyFit();
    // A split where no token spans, near the middle; in one long word, none.
    std::size_t half = tokenBoundaryNear(text, text.size() / 2, std::size_t{1} << 16);
    if (half == std::string_view::npos) half = text.size();
    // The second thread's counts are cleared by that thread, which makes
    // their pages as it goes.
    std::vector<long long> second;
    TokenStore::Appender firstPlaces(tokenPlaces);
    TokenStore::Appender secondPlaces(tokenPlaces, true);
    bothAtOnce(
        [&] {
          countAndPlace(text.substr(0, half), 0, nullptr, firstPlaces);
          firstPlaces.finish();
        },
        [&] {
          second.assign(names.size(), 0);
          countAndPlace(text.substr(half), half, second.data(), secondPlaces);
          secondPlaces.finish();
        });
    secondPlaces.putHeldBack();
    for (std::uint32_t id = 0; id < names.size(); ++id) names.add(id, Counted::tokens, second[id]);
  }
  CandidateIndex::Blocks& vars = candidates.of(Kind::vars);
  for (std::size_t block = 0; block < vars.blocks.size(); ++block) probes.refreshBlock(vars, block);
}

void SweepState::keepTokenPlacesIfTheyFit() {
  if (names.size() > TokenStore::kMostNames) tokenPlaces.drop();
}

// Counts the tokens of `part`, which starts at `offset` in the text, into
// `aside` by id (for a second thread), or with none into the names' counts,
// and enters where they stand if the store is kept.
void SweepState::countAndPlace(std::string_view part, std::size_t offset, long long* aside,
                               TokenStore::Appender& places) {
  const auto with = [&](const auto& count) {
    if (!tokenPlaces.kept()) {
      forEachKnownToken(names.ids, part, [&](std::size_t, std::uint32_t id) { count(id); });
      return;
    }
    forEachKnownToken(names.ids, part, [&](std::size_t begin, std::uint32_t id) {
      count(id);
      places.add(offset + begin, id);
    });
  };
  if (aside != nullptr) {
    with([&](std::uint32_t id) { ++aside[id]; });
  } else {
    with([&](std::uint32_t id) { names.add(id, Counted::tokens, 1); });
  }
}

// Each candidate's name is entered while its bytes are at hand, in batches
// like the tokens: the slots of a batch's names are asked for before any is
// looked at. A var candidate whose name is the one before it (a var
// statement repeated, a loop variable declared again in the next function)
// takes that one's id with no hash and no look-up: the batch is entered in
// order, so the one before has its id by then. Function names seldom
// repeat so, and are not compared.
void SweepState::enterCandidates(Kind kind, NameIndex& into, PagesAhead* ahead) {
  const std::string_view text = live.text;
  constexpr std::size_t kBatch = 32;
  struct Pending {
    Candidate candidate;
    NameTable::Hashed hashed;
    bool asBefore;  // the same name as the candidate before it
  };
  Pending batch[kBatch];
  std::size_t n = 0;
  std::uint32_t last = NameTable::kMissing;  // the id of the last candidate's name
  std::string_view before;                   // and its bytes
  const auto flush = [&](auto compared) {
    std::uint32_t id = last;
    for (std::size_t i = 0; i < n; ++i) {
      const Candidate& c = batch[i].candidate;
      if (!decltype(compared)::value || !batch[i].asBefore) {
        bool added = false;
        id = into.intern(text.substr(c.nameBegin, c.nameEnd - c.nameBegin), batch[i].hashed, added);
      }
      addCandidate(kind, c.begin, CandidateState::of(kind, id, c.declaration, c.token), into, true);
    }
    last = id;
    n = 0;
    if (ahead != nullptr) ahead->reached(into.size());
  };
  const auto enter = [&](auto compared) {
    forEachCandidate(text, prefixOf(kind), [&](const Candidate& c) {
      const std::string_view name = text.substr(c.nameBegin, c.nameEnd - c.nameBegin);
      Pending& p = batch[n];
      p.candidate = c;
      if constexpr (decltype(compared)::value) {
        p.asBefore = sameName(name, before);
        if (p.asBefore) {
          if (++n == kBatch) flush(compared);
          return;
        }
        before = name;
      }
      p.hashed = NameTable::hashOf(name);
      into.ids.prefetch(p.hashed);
      if (++n == kBatch) flush(compared);
    });
    flush(compared);
  };
  if (kind == Kind::vars) {
    enter(std::true_type{});
  } else {
    enter(std::false_type{});
  }
  candidates.finishFirstScan(kind);
}

// Moves the names of var candidates, entered into an index of their own,
// with what they have as var names, into the sweep's index, and gives the
// var candidates the ids they have there. Names new to the sweep's index
// come after the others in the order they were first met, as if the var
// candidates had been entered into it directly.
void SweepState::mergeVarNames(NameIndex& vars) {
  const auto count = static_cast<std::uint32_t>(vars.size());
  std::vector<std::uint32_t> id(count);
  names.ids.reserve(names.size() + count);
  names.reserve(names.size() + count);
  // Each cut can join two words at its seam into a name the text never
  // held, and a text of such cuts comes to hold about twice the names it
  // began with: room in the counts for them costs address space only, where
  // growing them would copy them all into fresh memory in the middle of a
  // pass. (The states grow in chunks that never move.)
  names.reserveCounts(2 * (names.size() + count));
  names.ids.inBatches(
      count, [&](std::uint32_t v) { return vars.name(v); },
      [&](std::uint32_t v, const NameTable::Hashed& hashed) {
        bool added = false;
        id[v] = names.intern(vars.name(v), hashed, added);
        NameState& to = names.state(Kind::vars, id[v]);
        NameState& from = vars.state(Kind::vars, v);
        constexpr std::size_t k = index(Kind::vars);
        const NameCounts counted = vars.counts(v);
        names.add(id[v], Counted::declaringVars, counted.declaring[k]);
        names.add(id[v], Counted::effects, counted.effects);
        names.add(id[v], Counted::failures, counted.failures);
        to.candidates = std::move(from.candidates);  // `to` had no var positions
        to.declarations = std::move(from.declarations);
      });
  for (auto& block : candidates.of(Kind::vars).blocks) {
    for (auto& e : block) e.state.name = id[e.state.name];
  }
}

}  // namespace sweep
