// The first count of a sweep: every candidate of the text entered with its
// name, every declaring var token probed, every token counted. From
// kTwoThreadsFrom bytes on it takes two threads. One enters the function
// candidates; the other enters the var candidates into a name index of
// their own, in stretches from the front, and the first, once done, takes
// the back half of what is left into an index, blocks and probes of its
// own, and again while much is left: a file of var statements only, or of
// functions only, would leave one thread idle. The parts are merged in the text's order, so that ids,
// counts and positions are those of one thread. Then the tokens of the two
// halves of the text are counted at once. What entering var candidates
// touches (their blocks, the probes' memo) no function candidate touches.
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <string_view>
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
  return a.empty() || (a.back() == b.back() && (a.size() == 1 || a == b));
}

// Where a stretch of candidates may end: the first place from `near` on
// that holds an ASCII byte that is neither a name byte nor the blank, or the
// text's end. No keyword, blank or name spans it, the byte after a name that
// ends there is no word character, and the declaration scan's next look,
// the end of the last name it yielded, never passes it: the candidates of
// the two sides, each scanned alone, are those of the whole, flags and all.
// (Or, with `limit`, the first such place before it, else `limit`.)
std::size_t candidateSplitFrom(std::string_view text, std::size_t near,
                               std::size_t limit = std::string_view::npos) {
  limit = std::min(limit, text.size());
  for (; near < limit; ++near) {
    const auto b = static_cast<unsigned char>(text[near]);
    if (b < 0x80 && !isNameByte(b) && b != kBlank) return near;
  }
  return limit;
}

constexpr std::size_t kStretch = std::size_t{64} << 10;
// Less than this left of the other kind is not worth an index of its own;
// a take after the first, its part's tables made and then merged (about a
// millisecond), only where this much more is left.
constexpr std::size_t kTakenAtLeast = 2 * kStretch;
constexpr std::size_t kTakenAgainAtLeast = 16 * kStretch;

// The var candidates as the two threads share them: the second thread
// enters stretches from the front; the first, done with the functions, may
// take the back half of what is left, and again once done with that.
struct KindStretches {
  std::string_view text;
  std::size_t length;  // of a stretch from the front, before it ends at a split
  std::mutex guard;
  std::size_t next = 0;  // where the front's next stretch begins
  std::size_t end;       // where the front's stretches end
  // From here to `end` no place may end a stretch: the last take's look
  // for one passed these bytes. A take again would look at them once more,
  // and a file of one long string held the front waiting while it did.
  std::size_t bareFrom = std::string_view::npos;

  KindStretches(std::string_view t, std::size_t stretch) : text(t), length(stretch), end(t.size()) {}

  // The front's next stretch, [from, to), or false when none is left.
  bool take(std::size_t& from, std::size_t& to) {
    const std::lock_guard<std::mutex> hold(guard);
    if (next >= end) return false;
    from = next;
    to = candidateSplitFrom(text, std::min(end, next + length), end);
    next = to;
    return true;
  }
  // The back half of what the front has left, [from, to), taken from it, or
  // false where less than `atLeast` is left.
  bool takeBackHalf(std::size_t& from, std::size_t& to, std::size_t atLeast) {
    const std::lock_guard<std::mutex> hold(guard);
    if (end - next < atLeast) return false;
    const std::size_t middle = next + (end - next) / 2;
    const std::size_t bare = std::min(end, bareFrom);
    const std::size_t half = candidateSplitFrom(text, middle, bare);
    if (half >= bare) return false;
    from = half;
    to = end;
    end = half;
    bareFrom = middle;
    return true;
  }
};

// What one part of one kind's candidates goes into: the sweep's own index,
// blocks and probes, or those of the part that the first thread took.
struct Part {
  NameIndex& into;
  CandidateIndex::Blocks& blocks;
  VarProbes& probes;
  PagesAhead* ahead = nullptr;
};

// The back of the var candidates, taken by the first thread, with an
// index, blocks and probes of its own until it is merged.
struct TakenPart {
  std::size_t from;  // where its candidates begin
  NameIndex names;
  CandidateIndex::Blocks blocks;
  VarProbes probes;

  TakenPart(std::size_t expected, const LiveText& live, std::size_t start)
      : from(start),
        names(std::max(expected, kVarNamesInAHugePage), live.text),
        blocks(live.size()),
        probes(live) {}
  Part part() { return {.into = names, .blocks = blocks, .probes = probes}; }
};

// Enters the candidates of `kind` of stretches of `text`, given in order,
// into `part`. Each candidate's name is entered while its bytes are at hand,
// in batches like the tokens: the slots of a batch's names are asked for
// before any is looked at. A var candidate whose name is the one before it
// (a var statement repeated, a loop variable declared again in the next
// function) takes that one's id with no hash and no look-up: the batch is
// entered in order, so the one before has its id by then. Function names
// seldom repeat so, and are not compared.
template <Kind kind>
struct Entering {
  static constexpr bool kCompared = kind == Kind::vars;
  static constexpr std::size_t kBatch = 32;
  struct Pending {
    Candidate candidate;
    NameTable::Hashed hashed;
    bool asBefore;  // the same name as the candidate before it
  };

  std::string_view text;
  Part part;
  Pending batch[kBatch];
  std::size_t n = 0;
  std::uint32_t last = NameTable::kMissing;  // the id of the last candidate's name
  std::string_view before;                   // and its bytes
  // The state of the last name entered: a name's state stays where it is
  // made, and a repeated statement's candidates ask for the same one.
  std::uint32_t heldState = NameTable::kMissing;
  NameState* held = nullptr;

  Entering(std::string_view t, Part p) : text(t), part(p) {}

  // The candidates whose keyword starts in [from, to), where `from` and
  // `to` are splits (candidateSplitFrom) or the text's ends.
  void stretch(std::size_t from, std::size_t to) {
    forEachCandidate(text.substr(from, to - from), prefixOf(kind), [&](const Candidate& found) {
      Pending& p = batch[n];
      p.candidate = {.begin = from + found.begin,
                     .nameBegin = from + found.nameBegin,
                     .nameEnd = from + found.nameEnd,
                     .declaration = found.declaration,
                     .token = found.token};
      const std::string_view name = nameOf(p.candidate);
      if constexpr (kCompared) {
        p.asBefore = sameName(name, before);
        if (p.asBefore) {
          if (++n == kBatch) flush();
          return;
        }
        before = name;
      }
      p.hashed = NameTable::hashOf(name);
      part.into.ids.prefetch(p.hashed);
      if (++n == kBatch) flush();
    });
  }
  void finish() {
    flush();
    part.blocks.finishAppending();
  }

 private:
  std::string_view nameOf(const Candidate& c) const {
    return text.substr(c.nameBegin, c.nameEnd - c.nameBegin);
  }
  void flush() {
    std::uint32_t id = last;
    for (std::size_t i = 0; i < n; ++i) {
      const Candidate& c = batch[i].candidate;
      if (!kCompared || !batch[i].asBefore) {
        NameState* made = nullptr;
        id = part.into.intern(nameOf(c), batch[i].hashed, made);
        if (made != nullptr) {
          // A new name: its state is of this kind, with no look-up.
          part.into.makeFirstState(kind, id);
          heldState = id;
          held = made;
        }
      }
      enter(c, CandidateState::of(kind, id, c.declaration, c.token));
    }
    last = id;
    n = 0;
    if (part.ahead != nullptr) part.ahead->reached(part.into.size());
  }
  // As a cut enters a candidate (SweepState::addCandidate), in order of
  // position and with nothing marked for a look later: the spans of all
  // the probes are set once all are in (refreshProbeSpans).
  void enter(const Candidate& c, CandidateState state) {
    if (state.name != heldState) {
      heldState = state.name;
      held = &part.into.state(kind, state.name);
    }
    NameState& name = *held;
    if constexpr (kind == Kind::vars) {
      if (state.token()) part.probes.probe(c.begin, state, part.into);
    }
    name.candidates.insert(c.begin);
    if (state.declaration()) name.declarations.insert(c.begin);
    part.blocks.append(c.begin, state);
    if (state.token()) part.into.add(state.name, declaringOf(kind), 1);
  }
};

template <Kind kind>
void enterWhole(std::string_view text, Part part) {
  Entering<kind> entering(text, part);
  entering.stretch(0, text.size());
  entering.finish();
}

// The stretches the front of `stretches` holds, one by one, until the
// other thread's taking leaves none.
template <Kind kind>
void enterFront(std::string_view text, Part part, KindStretches& stretches) {
  Entering<kind> entering(text, part);
  std::size_t from = 0;
  std::size_t to = 0;
  while (stretches.take(from, to)) entering.stretch(from, to);
  entering.finish();
}

// Moves the candidates of a taken part, which all stand after those of
// `into`, to `into`: blocks whole, and the one where the two meet joined.
void takeBlocks(CandidateIndex::Blocks& into, CandidateIndex::Blocks& taken, std::size_t from) {
  into.takeFrom(taken, CandidateIndex::Blocks::blockOf(from));
}

// Where the stretches that the two threads count in turn end, in order,
// the last at the text's end: each at the first start of a block of the
// token store, from a multiple of kCountStretch on, that no token spans (an
// ASCII byte that is no name byte stands right before or at it), so that the
// tokens of the stretches are those of the text and no block holds tokens
// of two stretches: each thread places its stretches' tokens in blocks no
// other thread fills. Where no start within half a stretch will do (a long
// word), the stretch goes on to the next.
constexpr std::size_t kCountStretch = std::size_t{64} << 10;
constexpr std::size_t kPlacesBlock = std::size_t{1} << TokenStore::kBlockBits;
static_assert(kCountStretch % kPlacesBlock == 0);

std::vector<std::size_t> countStretchEnds(std::string_view text) {
  const auto bounds = [&](std::size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    return b < 0x80 && !isNameByte(b);
  };
  std::vector<std::size_t> ends;
  for (std::size_t near = kCountStretch; near < text.size(); near += kCountStretch) {
    for (std::size_t at = near; at < near + kCountStretch / 2 && at < text.size(); at += kPlacesBlock) {
      if (bounds(at - 1) || bounds(at)) {
        ends.push_back(at);
        break;
      }
    }
  }
  ends.push_back(text.size());
  return ends;
}

}  // namespace

SweepState::SweepState(LiveText& text) : SweepState(text, expectedNames(text.text)) {}

SweepState::SweepState(LiveText& text, const Splits& splits)
    : SweepState(text, expectedNames(text.text), &splits) {}

SweepState::SweepState(LiveText& text, const ExpectedNames& expected, const Splits* splits)
    : live(text),
      names(expected.most(), text.text),
      candidates(text.size()),
      probes(text),
      tokenPlaces(text.size()) {
  countWholeText(expected, splits);
}

void SweepState::countWholeText(const ExpectedNames& expected, const Splits* splits) {
  const std::string_view text = live.text;
  if (splits != nullptr || text.size() < kTwoThreadsFrom) {
    if (splits == nullptr) {
      enterWhole<Kind::functions>(
          text, {.into = names, .blocks = candidates.of(Kind::functions), .probes = probes});
      enterWhole<Kind::vars>(text, {.into = names, .blocks = candidates.of(Kind::vars), .probes = probes});
    } else {
      enterInParts(expected, splits);
    }
    keepTokenPlacesIfTheyFit();
    TokenStore::Appender places(tokenPlaces);
    countAndPlace(text, 0, static_cast<long long*>(nullptr), places);
    places.finish();
    refreshProbeSpans();
  } else {
    const HeapsGrowInLargeSteps whileTwoThreadsCount;
    enterInParts(expected, nullptr);
    keepTokenPlacesIfTheyFit();
    // Both threads take stretches of the text in turn until none is left,
    // rather than a half each: on a machine that runs other work, or where
    // the names' tables sit in the other processor's cache, one thread
    // counted its half half as fast again as the other, which the first then
    // waited for. No block of the token store holds tokens of two
    // stretches, so each thread places its tokens through one appender.
    const std::vector<std::size_t> ends = countStretchEnds(text);
    std::atomic<std::size_t> next{0};
    const auto countStretches = [&](auto* aside) {
      TokenStore::Appender places(tokenPlaces);
      for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < ends.size();) {
        const std::size_t from = k == 0 ? 0 : ends[k - 1];
        countAndPlace(text.substr(from, ends[k] - from), from, aside, places);
        places.finish();
      }
    };
    const auto countHalves = [&](auto* none) {
      using Count = std::remove_pointer_t<decltype(none)>;
      std::vector<Count> second;
      bothAtOnce([&] { countStretches(none); },
                 [&] {
                   // The spans of the var probes first: the counting
                   // touches neither them nor the var candidates they are
                   // taken from, and the stretches go to whichever thread
                   // is free, so the first thread counts meanwhile rather
                   // than refreshing them once both are done.
                   refreshProbeSpans();
                   // The second thread's counts are cleared by that thread,
                   // which makes their pages as it goes. They are as wide as
                   // the names' counts: a text holds fewer tokens than bytes.
                   second.assign(names.size(), 0);
                   countStretches(second.data());
                 });
      for (std::uint32_t id = 0; id < names.size(); ++id) {
        names.add(id, Counted::tokens, static_cast<long long>(second[id]));
      }
    };
    if (countWidthFor(text.size()) == CountWidth::narrow) {
      countHalves(static_cast<std::uint32_t*>(nullptr));
    } else {
      countHalves(static_cast<long long*>(nullptr));
    }
  }
}

// The span of every block of var candidates: how far the probes of its
// candidates walked, which the cuts ask of the probes before them. Entered
// with nothing marked, the blocks' spans are set once all are in.
void SweepState::refreshProbeSpans() {
  CandidateIndex::Blocks& vars = candidates.of(Kind::vars);
  for (std::size_t block = 0; block < vars.blocks.size(); ++block) probes.refreshBlock(vars, block);
}

// The candidates entered on two threads (or, with `splits`, split as they
// would be, on this one), and merged in the text's order: the function
// names the sweep's index holds, then the var names of the front and those
// of the taken back, each new one after the others in the order first met,
// as one thread enters them.
void SweepState::enterInParts(const ExpectedNames& expected, const Splits* splits) {
  const std::string_view text = live.text;
  // Gone once merged: a file of var statements holds as many names as
  // the sweep's index. Its table is never smaller than a huge page: a
  // smaller one is read before it is written, a page at a time, and each
  // page's first write, made while the other thread runs, stops that
  // thread to flush its address translations (128 times on a 16 MiB file).
  NameIndex vars(std::max(expected.vars, kVarNamesInAHugePage), text);
  // Once its own candidates are in (at once, in a file of functions only),
  // the second thread makes the pages that the first will touch. Taking
  // the back of the functions too was measured: its merge, a new name at
  // every candidate, cost as much as the entering it saved.
  // The counts' room for the names of both kinds, and for those that the
  // cuts' seams form (see below), made now: made once the names are in, it
  // copied the function names' counts into fresh memory while the other
  // thread waited. The sample overcounts names declared many times: the
  // room is kept below a quarter of the text's bytes (each name is declared
  // somewhere, and `var a` takes five bytes), as room past what a file can
  // hold, address space only though it is, could be refused on a very large
  // file.
  names.reserveCounts(std::min(2 * (expected.functions + expected.vars), text.size() / 4));
  PagesAhead ahead;
  if (splits == nullptr) tablesOf(names, expected.functions, ahead);
  KindStretches varStretches(text, splits != nullptr ? splits->stretch : kStretch);
  // With `splits`, the parts taken: [back, end) and then [again, back).
  const std::size_t back = splits != nullptr ? candidateSplitFrom(text, splits->takenFrom) : text.size();
  const std::size_t again =
      splits != nullptr ? std::min(back, candidateSplitFrom(text, splits->takenAgainFrom)) : back;
  if (splits != nullptr) varStretches.end = again;
  // The parts taken, in the order taken: each stands before the one
  // before it. (A deque: a part's tables never move.)
  std::deque<TakenPart> taken;
  // With no dead stretch, the live text's look-up, which the probes make,
  // is then answered by the finger it sets here, which no thread changes.
  live.firstAfter(0);
  const auto first = [&] {
    try {
      enterWhole<Kind::functions>(
          text, {.into = names, .blocks = candidates.of(Kind::functions), .probes = probes, .ahead = &ahead});
    } catch (...) {
      ahead.done();
      throw;
    }
    ahead.done();
    const auto enterTaken = [&](std::size_t from, std::size_t to) {
      Entering<Kind::vars> entering(text, taken.emplace_back(expected.vars, live, from).part());
      entering.stretch(from, to);
      entering.finish();
    };
    if (splits != nullptr) {
      if (back < text.size()) enterTaken(back, text.size());
      if (again < back) enterTaken(again, back);
      return;
    }
    // Taken again while enough is left: on a file of var statements only,
    // the second thread, its tables fresh, entered its stretches at two
    // thirds of this one's pace, and this one, done with its half, waited
    // for it (14 ms of 16 MiB).
    std::size_t from = 0;
    std::size_t to = 0;
    while (varStretches.takeBackHalf(from, to, taken.empty() ? kTakenAtLeast : kTakenAgainAtLeast)) {
      enterTaken(from, to);
    }
  };
  const auto second = [&] {
    enterFront<Kind::vars>(text, {.into = vars, .blocks = candidates.of(Kind::vars), .probes = probes},
                           varStretches);
    ahead.makeUntilDone();
  };
  if (splits != nullptr) {
    first();
    second();
  } else {
    bothAtOnce(first, second);
  }
  // Room for the front's var names and for those of the taken part that
  // neither the front nor the functions hold: those are mostly the same
  // names again (a loop variable in every function), and room made for
  // them all would be a larger table, whose pages the move touches; room
  // for none grew the table by half during the move, to a third more slots
  // than its names need, kept through the passes.
  // The look-ups are made only where the taken part's names could grow the
  // table at all.
  const std::size_t frontNames = names.size() + vars.size();
  const std::size_t slotsThen = std::max(names.ids.slots.size(), NameTable::slotsFor(frontNames));
  std::size_t takenNames = 0;
  for (const TakenPart& part : taken) takenNames += part.names.size();
  std::size_t takenOnly = 0;
  if ((frontNames + takenNames) * NameTable::kLoadOf > slotsThen * NameTable::kLoad) {
    // A name of several taken parts is counted in each: room for it more
    // than once is room to spare.
    for (const TakenPart& part : taken) {
      const NameIndex& later = part.names;
      names.ids.inBatches(
          static_cast<std::uint32_t>(later.size()), [&](std::uint32_t v) { return later.name(v); },
          [&](std::uint32_t v, const NameTable::Hashed& hashed) {
            if (names.ids.find(later.name(v), hashed) == NameTable::kMissing &&
                vars.ids.find(later.name(v), hashed) == NameTable::kMissing) {
              ++takenOnly;
            }
          });
    }
  }
  // The parts' names are read by id from here on, never looked up.
  vars.ids.dropSlots();
  for (TakenPart& part : taken) part.names.ids.dropSlots();
  names.ids.reserve(frontNames + takenOnly);
  names.reserve(names.size() + vars.size());
  // Each cut can join two words at its seam into a name the text never
  // held, and a text of such cuts comes to hold about twice the names it
  // began with: room in the counts for them costs address space only, where
  // growing them would copy them all into fresh memory in the middle of a
  // pass. (The states grow in chunks that never move.) The room made before
  // the entering, for twice the names the sample saw, is kept where the
  // merged names fit it: made again here for a few more, it copied every
  // count into fresh memory (7 ms of a 16 MiB file of functions whose
  // sample saw a few names less than it held), which a pass grows into
  // only where its seams form that many names.
  const std::size_t merged = names.size() + vars.size() + takenNames;
  if (names.countsRoom() < merged) names.reserveCounts(2 * merged);
  mergeNames(Kind::vars, vars, candidates.of(Kind::vars));
  vars.release();
  // In the text's order: the last part taken stands first.
  for (auto part = taken.rbegin(); part != taken.rend(); ++part) {
    mergeNames(Kind::vars, part->names, part->blocks);
    takeBlocks(candidates.of(Kind::vars), part->blocks, part->from);
    probes.takeFarOf(part->probes);
    part->names.release();
  }
}

void SweepState::keepTokenPlacesIfTheyFit() {
  if (names.size() > TokenStore::kMostNames) tokenPlaces.drop();
}

// Counts the tokens of `part`, which starts at `offset` in the text, into
// `aside` by id (for a second thread), or with none into the names' counts,
// and enters where they stand if the store is kept.
template <class Count>
void SweepState::countAndPlace(std::string_view part, std::size_t offset, Count* aside,
                               TokenStore::Appender& places) {
  // The counts of a text of many names are not in the cache: each batch's
  // are asked for before the first is changed.
  const auto with = [&](const auto& ahead, const auto& count) {
    if (!tokenPlaces.kept()) {
      forEachKnownToken(names.ids, part, ahead, [&](std::size_t, std::uint32_t id) { count(id); });
      return;
    }
    forEachKnownToken(names.ids, part, ahead, [&](std::size_t begin, std::uint32_t id) {
      count(id);
      places.add(offset + begin, id);
    });
  };
  if (aside != nullptr) {
    with([&](std::uint32_t id) { __builtin_prefetch(&aside[id], 1); },
         [&](std::uint32_t id) { ++aside[id]; });
  } else {
    names.onCountRows([&](auto* rows) {
      with([&](std::uint32_t id) { __builtin_prefetch(&rows[id], 1); },
           [&](std::uint32_t id) { ++rows[id].of[NameIndex::kTokensAt]; });
    });
  }
}

// Moves the names of a part of one kind's candidates, entered into an index
// of its own, with what they have as names of that kind, into the sweep's
// index, and gives the part's candidates (in `blocks`) the ids they have
// there. Names new to the sweep's index come after the others in the order
// they were first met; the part's positions all come after those the
// sweep's index holds of the same kind.
void SweepState::mergeNames(Kind kind, NameIndex& part, CandidateIndex::Blocks& blocks) {
  constexpr std::uint32_t kGivenBackEvery = 1 << 14;
  const auto count = static_cast<std::uint32_t>(part.size());
  std::vector<std::uint32_t> id(count);
  const std::size_t k = index(kind);
  names.ids.inBatches(
      count, [&](std::uint32_t v) { return part.name(v); },
      [&](std::uint32_t v, const NameTable::Hashed& hashed) {
        bool added = false;
        id[v] = names.intern(part.name(v), hashed, added);
        NameState& to = names.state(kind, id[v]);
        NameState& from = part.state(kind, v);
        const NameCounts counted = part.counts(v);
        names.add(id[v], declaringOf(kind), counted.declaring[k]);
        names.add(id[v], Counted::effects, counted.effects);
        names.add(id[v], Counted::failures, counted.failures);
        to.candidates.appendAll(std::move(from.candidates));
        to.declarations.appendAll(std::move(from.declarations));
        // The part's pages behind the names moved go as the move goes.
        if ((v + 1) % kGivenBackEvery == 0) part.giveBackBelow(v + 1);
      });
  for (auto& block : blocks.blocks) {
    for (auto& e : block) e.state.name = id[e.state.name];
  }
}

}  // namespace sweep
