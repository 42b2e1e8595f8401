// The removal passes at near-linear cost, giving exactly what walking the
// declarations anew after every cut gives (the reference model in the tests).
//
// What a walk decides depends on counts per name, not on where a declaration
// stands: a name is "bad" when the pass would cut at its declaration (or, in
// the var pass, fail there). So a walk's first cut is at the leftmost
// declaration of a bad name, and its start is the name's first candidate
// (keyword, blank, name) anywhere in the text. The sweep counts once, over
// the whole text and for all four passes, the tokens (whole words) and the
// candidates of each name, and the probe result of every declaring var token;
// after each cut it recounts only a window around the seam, bounded by the
// nearest bytes that no word, keyword or look-back can span, and re-runs the
// probes whose path crossed the seam. A min-heap of bad names by first
// declaration gives the next cut. The text is never copied per cut: cuts are
// marked on the input, which is written out once at the end.
#include "deadsweep/passes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

#include "deadsweep/both_at_once.h"
#include "deadsweep/chunked_vector.h"
#include "deadsweep/live_text.h"
#include "deadsweep/name_table.h"
#include "deadsweep/position_blocks.h"
#include "deadsweep/scans.h"
#include "deadsweep/text_scan.h"

namespace sweep {
namespace {

enum class Kind : unsigned char { functions = 0, vars = 1 };
constexpr std::size_t index(Kind k) { return static_cast<std::size_t>(k); }
constexpr std::string_view kPrefix[2] = {"function ", "var "};

// What the probe of a declaring token says.
enum class Probe : unsigned char { none, noEffect, effect, fails };

// Words first, then the small fields, so that nothing is padded: there is
// one of these for every candidate of the text.
struct CandidateState {
  std::size_t nameEnd = 0;    // position right after the name's last byte
  std::size_t decidedAt = 0;  // the byte that decided the probe, or the text size
  std::uint32_t name = 0;
  Kind kind = Kind::functions;
  bool declaration = false;
  bool token = false;
  Probe probe = Probe::none;
};

// The positions of one name's candidates or of its declarations, asked for
// the first of them. Most names stand in one place, which is kept inline. A
// name that stands in many (a loop variable declared in every function:
// tens of thousands) keeps a min-heap; a position that has gone is dropped
// only when it comes to the top, where the caller's test of what stands
// there now tells. A position can be in the heap more than once when it went
// and came back; the heap's `count` is exact. Every name has four of these,
// so each is one word: the one position, none, or the heap's address marked
// by the top bit, which neither a position nor a user-space address has.
struct Positions {
  struct Many {
    std::size_t count = 0;
    std::vector<std::size_t> heap;
  };
  static_assert(sizeof(std::uintptr_t) == sizeof(std::size_t) && sizeof(std::size_t) == 8);
  static constexpr std::uintptr_t kMany = std::uintptr_t{1} << 63;
  static constexpr std::uintptr_t kNone = kMany - 1;
  std::uintptr_t word = kNone;

  Positions() = default;
  Positions(const Positions&) = delete;
  Positions& operator=(const Positions&) = delete;
  // Takes the other's positions and leaves it these.
  Positions& operator=(Positions&& other) noexcept {
    std::swap(word, other.word);
    return *this;
  }
  ~Positions() { delete many(); }

  bool empty() const { return many() == nullptr ? word == kNone : many()->count == 0; }
  void insert(std::size_t x) {
    Many* m = many();
    if (m == nullptr && word == kNone) {
      word = x;
      return;
    }
    if (m == nullptr) {
      m = new Many{.count = 1, .heap = {word}};
      word = kMany | reinterpret_cast<std::uintptr_t>(m);
    }
    ++m->count;
    m->heap.push_back(x);  // positions mostly come in increasing order: no sifting then
    std::push_heap(m->heap.begin(), m->heap.end(), std::greater<>());
  }
  void erase() {
    if (Many* m = many()) {
      --m->count;
    } else {
      word = kNone;
    }
  }
  // The first position where `holds(position)` says the name still stands;
  // the set is not empty.
  template <class Holds>
  std::size_t front(Holds&& holds) {
    Many* const m = many();
    if (m == nullptr) return word;
    std::vector<std::size_t>& heap = m->heap;
    while (!holds(heap.front())) {
      std::pop_heap(heap.begin(), heap.end(), std::greater<>());
      heap.pop_back();
    }
    return heap.front();
  }
  // All positions where the name still stands, in order.
  template <class Holds>
  std::vector<std::size_t> all(Holds&& holds) const {
    std::vector<std::size_t> out;
    const Many* const m = many();
    if (m == nullptr) {
      if (word != kNone) out.push_back(word);
      return out;
    }
    for (const std::size_t x : m->heap) {
      if (holds(x)) out.push_back(x);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

 private:
  Many* many() const {
    if ((word & kMany) == 0) return nullptr;
    // The address that insert() put into the word, given back as it was.
    return reinterpret_cast<Many*>(word & ~kMany);  // NOLINT(performance-no-int-to-ptr)
  }
};

// What a name has, per kind of declaration (indexed by Kind). Its bytes are
// in the name table.
struct NameState {
  long long declaring[2] = {};  // whole-word occurrences after the keyword and blank
  long long effects = 0;        // declaring var ones whose probe sees a possible side effect
  long long failures = 0;       // declaring var ones whose probe meets the line-feed limit
  Positions candidates[2];
  Positions declarations[2];  // the candidates the declaration scan yields
};

// The live bytes of [from, to), and where each run of them stands. They are
// the text's own bytes where they stand in one run, else gathered in `room`.
struct Piece {
  std::string_view bytes;
  std::string room;
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // (offset in bytes, position in the text)

  std::size_t positionOf(std::size_t offset) const {
    auto it = std::upper_bound(runs.begin(), runs.end(), std::make_pair(offset, SIZE_MAX));
    --it;
    return it->second + (offset - it->first);
  }
};

using Stretches = std::vector<std::pair<std::size_t, std::size_t>>;  // [begin, end) each

// The pieces of a window: its live bytes as they are, and as they will be
// once [s, e) is cut. The pieces' room is kept from the cut before. A window
// that holds a long cut is mostly that cut, so the bytes before it are not
// copied while they stand in one run.
void makePieces(const LiveText& live, const Stretches& stretches, std::size_t s, std::size_t e, Piece& before,
                Piece& after) {
  for (Piece* piece : {&before, &after}) {
    piece->room.clear();
    piece->runs.clear();
  }
  const auto append = [&](Piece& piece, std::size_t begin, std::size_t end) {
    if (begin >= end) return;
    piece.runs.emplace_back(piece.room.size(), begin);
    piece.room.append(live.text.substr(begin, end - begin));
  };
  for (const auto& [begin, end] : stretches) {
    append(after, begin, std::min(end, s));
    append(after, std::max(begin, e), end);
  }
  after.bytes = after.room;
  if (stretches.size() == 1) {
    const auto [begin, end] = stretches.front();
    before.runs.emplace_back(0, begin);
    before.bytes = live.text.substr(begin, end - begin);
    return;
  }
  for (const auto& [begin, end] : stretches) append(before, begin, end);
  before.bytes = before.room;
}

// True when a candidate's name in `piece` runs to the piece's end, so that
// the window may have cut it short.
bool nameReachesEnd(const std::vector<Candidate>& found, const Piece& piece) {
  return !found.empty() && found.back().nameEnd == piece.bytes.size();
}

// Max of the probes' decision positions per block of the text, as a segment
// tree, so that the probes whose path reaches a seam are found without
// looking at the others.
struct ProbeSpans {
  static constexpr unsigned kBlockBits = PositionBlocks<CandidateState>::kBlockBits;
  std::size_t leaves = 1;
  std::vector<std::size_t> maxDecided;  // 0: no probe below

  explicit ProbeSpans(std::size_t textSize) {
    while (leaves < (textSize >> kBlockBits) + 1) leaves *= 2;
    maxDecided.assign(2 * leaves, 0);
  }
  void set(std::size_t block, std::size_t value) {
    std::size_t i = leaves + block;
    maxDecided[i] = value;
    for (i /= 2; i > 0; i /= 2) maxDecided[i] = std::max(maxDecided[2 * i], maxDecided[2 * i + 1]);
  }
  // Blocks up to `lastBlock` holding a probe decided at or after `at`.
  void blocksReaching(std::size_t at, std::size_t lastBlock, std::vector<std::size_t>& out) const {
    collect(1, 0, leaves, at, lastBlock, out);
  }

 private:
  void collect(std::size_t node, std::size_t lo, std::size_t hi, std::size_t at, std::size_t lastBlock,
               std::vector<std::size_t>& out) const {
    if (lo > lastBlock || maxDecided[node] < at) return;  // `at` > 0: no probe below reads as 0
    if (hi - lo == 1) {
      out.push_back(lo);
      return;
    }
    const std::size_t mid = (lo + hi) / 2;
    collect(2 * node, lo, mid, at, lastBlock, out);
    collect(2 * node + 1, mid, hi, at, lastBlock, out);
  }
};

// Adds `delta` to counts[id] for every token of `text` that the table holds
// as id, and with `touched` lists the ids there. Over a large text the table
// does not stay in the cache, so the tokens go in batches: the slots of a
// whole batch are asked for first, then looked at, then the counts of the
// names found.
void countKnownTokens(const NameTable& ids, std::string_view text, long long* counts, long long delta,
                      std::vector<std::uint32_t>* touched) {
  constexpr std::size_t kBatch = 64;
  struct Pending {
    std::size_t begin;
    std::size_t length;
    NameTable::Hashed hashed;
  };
  Pending batch[kBatch];
  std::uint32_t found[kBatch];
  std::size_t n = 0;
  const auto flush = [&] {
    for (std::size_t i = 0; i < n; ++i) {
      found[i] = ids.find(text.substr(batch[i].begin, batch[i].length), batch[i].hashed);
      if (found[i] != NameTable::kMissing) __builtin_prefetch(&counts[found[i]], 1);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (found[i] == NameTable::kMissing) continue;
      counts[found[i]] += delta;
      if (touched != nullptr) touched->push_back(found[i]);
    }
    n = 0;
  };
  forEachToken(text, [&](std::size_t b, std::size_t e) {
    const std::string_view token = text.substr(b, e - b);
    if (!ids.mayHold(token)) return;
    batch[n] = {b, e - b, NameTable::hashOf(token)};
    ids.prefetch(batch[n].hashed);
    if (++n == kBatch) flush();
  });
  flush();
}

// Names with what each has and its count of tokens, by id as the table
// gives them.
struct NameSet {
  ChunkedVector<NameState> states;
  NameTable ids;
  std::vector<long long> tokens;  // whole-word occurrences, declaring ones included
  std::size_t longest = 0;

  explicit NameSet(std::size_t expected) : ids(expected) { tokens.reserve(expected); }

  std::uint32_t intern(std::string_view name, bool& added) {
    return intern(name, NameTable::hashOf(name), added);
  }
  std::uint32_t intern(std::string_view name, const NameTable::Hashed& hashed, bool& added) {
    const std::uint32_t known = ids.find(name, hashed);
    added = known == NameTable::kMissing;
    if (!added) return known;
    states.emplace_back();
    tokens.push_back(0);
    longest = std::max(longest, name.size());
    return ids.add(name, hashed);
  }
};

// The state of a sweep: the input with its cuts, and for both kinds of
// declaration the counts per name, the candidates and the probes, all kept
// up to date at every cut of either pass. So the four passes share one
// count of the whole text.
struct SweepState {
  LiveText& live;  // outlives the sweep, whose tables go before the result is gathered
  RunLog& log;

  // Generated code declares a function for every hundred or so bytes, and
  // far fewer distinct var names (a loop variable in every function); the
  // tables are first sized by that, and grow past it where needed.
  static constexpr std::size_t kBytesPerName = 128;
  static constexpr std::size_t kBytesPerVarName = 1024;
  NameSet all;
  using Candidates = PositionBlocks<CandidateState>;
  Candidates candidates[2];
  ProbeSpans spans;  // over the var candidates

  // Probe paths met in the current text: the result and deciding byte of a
  // path from a quote reached outside quotes. Valid for one generation, that
  // is until the next cut.
  struct Memo {
    std::uint64_t generation;
    Probe result;
    std::size_t decidedAt;
  };
  std::unordered_map<std::size_t, Memo> memo;
  static constexpr std::size_t kMemoFrom = 512;  // bytes from a quote to the deciding byte
  std::uint64_t generation = 0;

  Kind pass = Kind::functions;                          // the pass that is walking
  using Entry = std::pair<std::size_t, std::uint32_t>;  // first declaration, name
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  std::vector<std::uint32_t> touched;  // names whose verdict may have changed
  std::vector<std::size_t> dirtyBlocks;
  std::vector<std::size_t> visited;  // quotes one probe walk passed, for the memo
  // What a cut works with, kept from one cut to the next for its room: a
  // pass makes thousands of cuts of a few hundred bytes each.
  struct CutScratch {
    Piece before;
    Piece after;
    Stretches stretches;
    std::vector<Candidate> found[2];
    std::vector<std::uint32_t> newNames;
    std::vector<std::size_t> blocks;
    std::string hit;
  } scratch;

  SweepState(LiveText& text, RunLog& l)
      : live(text),
        log(l),
        all(text.size() / kBytesPerName),
        candidates{Candidates(text.size()), Candidates(text.size())},
        spans(text.size()) {
    start();
  }

  // Whether the walking pass cuts (or, for vars, fails) at this name.
  bool bad(std::uint32_t id) const {
    const NameState& n = all.states[id];
    const long long declaring = n.declaring[index(pass)];
    const long long uses = all.tokens[id] - declaring;
    if (pass == Kind::functions) return declaring >= 2 || uses == 0;
    return n.failures > 0 || uses + n.effects == 0;
  }

  // Whether a candidate of `kind` named `id` (a declaration, with
  // `declaration`) stands at a position now.
  auto stands(Kind kind, std::uint32_t id, bool declaration) {
    return [this, kind, id, declaration](std::size_t position) {
      const Candidates::Entry* e = candidates[index(kind)].find(position);
      return e != nullptr && e->state.name == id && (!declaration || e->state.declaration);
    };
  }
  std::size_t firstDeclaration(std::uint32_t id) {
    return all.states[id].declarations[index(pass)].front(stands(pass, id, true));
  }
  std::size_t firstCandidate(std::uint32_t id) {
    return all.states[id].candidates[index(pass)].front(stands(pass, id, false));
  }

  void pushIfBad(std::uint32_t id) {
    if (!all.states[id].declarations[index(pass)].empty() && bad(id)) heap.emplace(firstDeclaration(id), id);
  }

  // Adds `delta` to the count of every name that stands as a token in
  // `text`; with `touch`, lists the names in `touched`.
  void countTokens(std::string_view text, long long delta, bool touch) {
    countKnownTokens(all.ids, text, all.tokens.data(), delta, touch ? &touched : nullptr);
  }

  // --- probes --------------------------------------------------------------

  // The probe of a declaring var token whose name ends at `from`, over the
  // live text: a semicolon says no side effect, an opening parenthesis says
  // one, a line feed fails, all outside quotes; the end says none.
  std::pair<Probe, std::size_t> walkProbe(std::size_t from) {
    visited.clear();
    QuoteTracker quotes;
    Probe result = Probe::noEffect;
    std::size_t decidedAt = live.size();
    for (LiveCursor c(live, from); !c.done(); c.advance()) {
      skipToWhatMatters(c, quotes, std::array<unsigned char, 5>{';', '(', '\n', '"', '\''});
      if (c.done()) break;
      const unsigned char b = c.byte();
      if (quotes.openQuote == 0) {
        if (b == ';' || b == '(' || b == '\n') {
          result = b == ';' ? Probe::noEffect : b == '(' ? Probe::effect : Probe::fails;
          decidedAt = c.position();
          break;
        }
        if (b == '"' || b == '\'') {
          const auto m = memo.find(c.position());
          if (m != memo.end() && m->second.generation == generation) {
            result = m->second.result;
            decidedAt = m->second.decidedAt;
            break;
          }
          visited.push_back(c.position());
        }
      }
      quotes.outside(b);
    }
    // Only paths that are long from a quote on are worth keeping: walking a
    // short one again costs less than keeping it, and most paths are short.
    for (const std::size_t at : visited) {
      if (decidedAt - at < kMemoFrom) break;
      memo[at] = {generation, result, decidedAt};
    }
    return {result, decidedAt};
  }

  static void addProbeCounts(NameState& n, Probe p, long long delta) {
    if (p == Probe::effect) n.effects += delta;
    if (p == Probe::fails) n.failures += delta;
  }

  void markBlock(std::size_t position) { dirtyBlocks.push_back(position >> ProbeSpans::kBlockBits); }

  void refreshBlocks() {
    std::sort(dirtyBlocks.begin(), dirtyBlocks.end());
    dirtyBlocks.erase(std::unique(dirtyBlocks.begin(), dirtyBlocks.end()), dirtyBlocks.end());
    for (const std::size_t block : dirtyBlocks) refreshBlock(block);
    dirtyBlocks.clear();
  }

  void refreshBlock(std::size_t block) {
    std::size_t max = 0;
    for (const Candidates::Entry& e : candidates[index(Kind::vars)].blocks[block]) {
      if (e.state.probe != Probe::none) max = std::max(max, e.state.decidedAt + 1);
    }
    spans.set(block, max);
  }

  // --- candidates ----------------------------------------------------------

  void addCandidate(Kind kind, std::size_t position, CandidateState c) {
    addCandidate(kind, position, c, all.states[c.name], false);
  }
  // In the first scan (`firstScan`) candidates come in order of position,
  // and nothing is marked for a look later: the scan's end looks at all.
  // `n` is the state of the candidate's name, in whichever set holds it.
  void addCandidate(Kind kind, std::size_t position, CandidateState c, NameState& n, bool firstScan) {
    n.candidates[index(kind)].insert(position);
    if (c.declaration) n.declarations[index(kind)].insert(position);
    if (c.token) {
      ++n.declaring[index(kind)];
      if (kind == Kind::vars) {
        std::tie(c.probe, c.decidedAt) = walkProbe(c.nameEnd);
        addProbeCounts(n, c.probe, 1);
        if (!firstScan) markBlock(position);
      }
    }
    if (firstScan) {
      candidates[index(kind)].append(position, c);
      return;
    }
    touched.push_back(c.name);
    candidates[index(kind)].insert(position, c);
  }

  // What a candidate that goes took part in; the caller drops it.
  void forgetCandidate(const Candidates::Entry& e) {
    const CandidateState& c = e.state;
    NameState& n = all.states[c.name];
    const Kind kind = c.kind;
    n.candidates[index(kind)].erase();
    if (c.declaration) n.declarations[index(kind)].erase();
    if (c.token) --n.declaring[index(kind)];
    addProbeCounts(n, c.probe, -1);
    if (c.probe != Probe::none) markBlock(e.position);
    touched.push_back(c.name);
  }

  // --- counting the whole text once -------------------------------------------

  // Enters the candidates of `kind` in the text into `set`. Each
  // candidate's name is entered while its bytes are at hand, in batches
  // like the tokens: the slots of a batch's names are asked for before any
  // is looked at.
  void enterCandidates(Kind kind, NameSet& set) {
    const std::string_view text = live.text;
    constexpr std::size_t kBatch = 32;
    struct Pending {
      Candidate candidate;
      NameTable::Hashed hashed;
    };
    Pending batch[kBatch];
    std::size_t n = 0;
    const auto flush = [&] {
      for (std::size_t i = 0; i < n; ++i) {
        const Candidate& c = batch[i].candidate;
        bool added = false;
        const std::uint32_t id =
            set.intern(text.substr(c.nameBegin, c.nameEnd - c.nameBegin), batch[i].hashed, added);
        addCandidate(
            kind, c.begin,
            {.nameEnd = c.nameEnd, .name = id, .kind = kind, .declaration = c.declaration, .token = c.token},
            set.states[id], true);
      }
      n = 0;
    };
    forEachCandidate(text, kPrefix[index(kind)], [&](const Candidate& c) {
      batch[n] = {c, NameTable::hashOf(text.substr(c.nameBegin, c.nameEnd - c.nameBegin))};
      set.ids.prefetch(batch[n].hashed);
      if (++n == kBatch) flush();
    });
    flush();
    candidates[index(kind)].finishAppending();
  }

  // Moves the names of var candidates, entered into a set of their own,
  // with what they have as var names, into the sweep's set, and gives the
  // var candidates the ids they have there. Names new to the sweep's set
  // come after the others in the order they were first met, as if the var
  // candidates had been entered into it directly.
  void mergeVarNames(NameSet& vars) {
    const auto count = static_cast<std::uint32_t>(vars.states.size());
    std::vector<std::uint32_t> id(count);
    all.ids.reserve(all.states.size() + count);
    all.tokens.reserve(all.states.size() + count);
    all.ids.inBatches(
        count, [&](std::uint32_t v) { return vars.ids.name(v); },
        [&](std::uint32_t v, const NameTable::Hashed& hashed) {
          bool added = false;
          id[v] = all.intern(vars.ids.name(v), hashed, added);
          NameState& to = all.states[id[v]];
          NameState& from = vars.states[v];
          constexpr std::size_t k = index(Kind::vars);
          to.declaring[k] = from.declaring[k];
          to.effects = from.effects;
          to.failures = from.failures;
          to.candidates[k] = std::move(from.candidates[k]);  // `to` had no var positions
          to.declarations[k] = std::move(from.declarations[k]);
        });
    for (std::vector<Candidates::Entry>& block : candidates[index(Kind::vars)].blocks) {
      for (Candidates::Entry& e : block) e.state.name = id[e.state.name];
    }
  }

  // From this size on, the first scan takes two threads: the var candidates
  // are entered into a set of their own while the function ones are
  // entered, and the tokens of the two halves of the text are counted at
  // once. What entering var candidates touches (their blocks, the probes'
  // memo, the live text's look-up) no function candidate touches.
  static constexpr std::size_t kTwoThreadsFrom = std::size_t{256} * 1024;

  void start() {
    const std::string_view text = live.text;
    if (text.size() < kTwoThreadsFrom) {
      enterCandidates(Kind::functions, all);
      enterCandidates(Kind::vars, all);
      countTokens(text, 1, false);
    } else {
      {
        // Gone once merged: a file of var statements holds as many names as
        // the sweep's set.
        NameSet vars(text.size() / kBytesPerVarName);
        bothAtOnce([&] { enterCandidates(Kind::functions, all); },
                   [&] { enterCandidates(Kind::vars, vars); });
        mergeVarNames(vars);
      }
      // A split where no token spans, near the middle; in one long word, none.
      std::size_t half = tokenBoundaryNear(text, text.size() / 2, std::size_t{1} << 16);
      if (half == std::string_view::npos) half = text.size();
      // The second thread's counts are cleared by that thread, which makes
      // their pages as it goes.
      std::vector<long long> second;
      bothAtOnce([&] { countKnownTokens(all.ids, text.substr(0, half), all.tokens.data(), 1, nullptr); },
                 [&] {
                   second.assign(all.tokens.size(), 0);
                   countKnownTokens(all.ids, text.substr(half), second.data(), 1, nullptr);
                 });
      for (std::size_t id = 0; id < all.tokens.size(); ++id) all.tokens[id] += second[id];
    }
    for (std::size_t block = 0; block < candidates[index(Kind::vars)].blocks.size(); ++block)
      refreshBlock(block);
    touched.clear();
  }

  // --- one cut -----------------------------------------------------------------

  // Where the window around a cut at `s` begins. Going back from the cut, it
  // stops at a byte that no token, candidate or keyword look-back can span:
  // an ASCII byte outside the name class other than the blank, a character
  // that is no word character, or the second of two blanks (a keyword takes
  // one blank, a name none). Inside a word longer than any name it stops
  // early: such a word is no name, and the candidates it can touch lie in
  // its last few bytes. So the leftovers of many cuts that glue into one
  // long word or one long run of blanks cost nothing per cut.
  std::size_t windowStart(std::size_t s) const {
    const std::size_t limit = all.longest + 10;
    std::size_t run = 0;                         // bytes of the word being passed
    std::size_t right = std::string_view::npos;  // the live byte passed last, to the right
    bool rightIsBlank = false;
    // Live stretch by live stretch, right to left: [floor, at) is live.
    std::size_t at = s;
    auto next = live.firstFrom(at);
    for (;;) {
      auto previous = next;
      const bool deadBefore = previous != live.dead.begin();
      std::size_t floor = 0;
      if (deadBefore) {
        --previous;
        if (previous->second >= at) {  // `at` ends a dead stretch: step over it
          at = previous->first;
          next = previous;
          continue;
        }
        floor = previous->second;
      }
      for (std::size_t p = at; p > floor;) {
        --p;
        const auto b = static_cast<unsigned char>(live.text[p]);
        if (b == ' ') {
          if (rightIsBlank) return right;
          rightIsBlank = true;
          run = 0;
        } else if (b < 0x80) {
          if (!isNameByte(b)) return p + 1;
          rightIsBlank = false;
          if (++run > limit) return p;
        } else {
          std::size_t lead = p;  // characters never straddle a dead stretch
          while (lead > floor && (static_cast<unsigned char>(live.text[lead]) & 0xC0) == 0x80) --lead;
          if (!wordCharacterAt(live.text, lead)) return p + 1;
          rightIsBlank = false;
          run += p - lead + 1;
          p = lead;
          if (run > limit) return p;
        }
        right = p;
      }
      if (!deadBefore) return 0;
      at = previous->first;
      next = previous;
    }
  }

  // Where the window ends, going forward from `e` by the same rules. With
  // `shortcut` it stops inside a word longer than any name too, and says so;
  // it then stops well before the word's last bytes, where a keyword of a
  // candidate may stand.
  std::pair<std::size_t, bool> windowEnd(std::size_t e, bool shortcut) const {
    const std::size_t limit = all.longest + 10;
    std::size_t run = 0;
    std::size_t stop = std::string_view::npos;  // where to stop once the word is known long
    bool leftIsBlank = false;
    for (LiveCursor c(live, e); !c.done(); c.advance()) {
      const unsigned char b = c.byte();
      std::size_t length = 1;
      if (b == ' ') {
        if (leftIsBlank) return {c.position(), false};
        leftIsBlank = true;
        run = 0;
        stop = std::string_view::npos;
        continue;
      }
      if (b < 0x80) {
        if (!isNameByte(b)) return {c.position(), false};
      } else {
        if (!wordCharacterAt(live.text, c.position())) return {c.position(), false};
        length = decodeAt(live.text, c.position()).length;
      }
      leftIsBlank = false;
      run += length;
      if (shortcut && run > limit) {
        if (stop == std::string_view::npos) stop = c.position();
        if (run > limit + 16) return {stop, true};
      }
      for (std::size_t k = 1; k < length; ++k) c.advance();  // characters never straddle a dead stretch
    }
    return {live.size(), false};
  }

  // Cuts [s, e) and brings every count up to date.
  void cut(std::size_t s, std::size_t e) {
    // No token, candidate or look-back outside the window changes.
    const std::size_t from = windowStart(s);
    auto [to, shortened] = windowEnd(e, true);
    Piece& before = scratch.before;
    Piece& after = scratch.after;
    Stretches& stretches = scratch.stretches;  // the window's live stretches, looked up once
    std::vector<Candidate>* const found = scratch.found;
    for (;;) {
      stretches.clear();
      live.forEachLive(from, to,
                       [&](std::size_t begin, std::size_t end) { stretches.emplace_back(begin, end); });
      makePieces(live, stretches, s, e, before, after);
      bool reaches = false;
      for (const Kind kind : {Kind::functions, Kind::vars}) {
        findCandidates(after.bytes, kPrefix[index(kind)], found[index(kind)]);
        reaches = reaches ||
                  (shortened && (nameReachesEnd(found[index(kind)], after) ||
                                 nameReachesEnd(findCandidates(before.bytes, kPrefix[index(kind)]), before)));
      }
      // A name that runs into the long word after the cut: take the word whole.
      if (!reaches) break;
      std::tie(to, shortened) = windowEnd(e, false);
    }

    countTokens(before.bytes, -1, true);
    // Candidates stand at live bytes only: dead stretches, which can be
    // long, are not looked at.
    for (const auto& [begin, end] : stretches) {
      for (const Kind kind : {Kind::functions, Kind::vars}) {
        candidates[index(kind)].eraseRange(begin, end,
                                           [&](const Candidates::Entry& gone) { forgetCandidate(gone); });
      }
    }

    live.cut(s, e);
    ++generation;

    countTokens(after.bytes, 1, true);
    std::vector<std::uint32_t>& newNames = scratch.newNames;
    newNames.clear();
    for (const Kind kind : {Kind::functions, Kind::vars}) {
      for (const Candidate& c : found[index(kind)]) {
        bool added = false;
        const std::uint32_t id = all.intern(after.bytes.substr(c.nameBegin, c.nameEnd - c.nameBegin), added);
        if (added) newNames.push_back(id);
        addCandidate(kind, after.positionOf(c.begin),
                     {.nameEnd = after.positionOf(c.nameEnd - 1) + 1,
                      .name = id,
                      .kind = kind,
                      .declaration = c.declaration,
                      .token = c.token});
      }
    }
    // A name first met at the seam: its tokens were not counted before.
    if (!newNames.empty()) {
      const std::string whole = live.liveBytes();
      for (const std::uint32_t id : newNames) {
        all.tokens[id] = 0;
        forEachToken(whole, [&](std::size_t b, std::size_t en) {
          if (std::string_view(whole).substr(b, en - b) == all.ids.name(id)) ++all.tokens[id];
        });
      }
    }

    reprobeAcross(s, from);
    refreshBlocks();
    for (const std::uint32_t id : touched) pushIfBad(id);
    touched.clear();
  }

  // Runs again the probes of var tokens before the window whose path reached
  // the seam at `s`: only they can see different bytes now.
  void reprobeAcross(std::size_t s, std::size_t windowStart) {
    refreshBlocks();
    std::vector<std::size_t>& blocks = scratch.blocks;
    blocks.clear();
    spans.blocksReaching(s + 1, windowStart >> ProbeSpans::kBlockBits, blocks);
    for (const std::size_t block : blocks) {
      for (Candidates::Entry& e : candidates[index(Kind::vars)].blocks[block]) {
        if (e.position >= windowStart) break;
        CandidateState& c = e.state;
        if (c.probe == Probe::none || c.decidedAt < s) continue;
        NameState& n = all.states[c.name];
        addProbeCounts(n, c.probe, -1);
        std::tie(c.probe, c.decidedAt) = walkProbe(c.nameEnd);
        addProbeCounts(n, c.probe, 1);
        touched.push_back(c.name);
        markBlock(e.position);
      }
    }
  }

  // --- the passes ----------------------------------------------------------------

  [[noreturn]] void failAt(std::size_t position, std::string_view hit) {
    const std::size_t offset = live.currentOffset(position);
    live.appendCuts(log);
    failAtLineFeed(hit, offset);
  }

  // One pass of `kind`: walk after walk until a walk finds nothing to cut.
  // Returns whether it cut anything.
  bool runPass(Kind kind) {
    pass = kind;
    heap = {};
    for (std::uint32_t id = 0; id < all.states.size(); ++id) pushIfBad(id);
    bool cutSome = false;
    for (;;) {
      while (!heap.empty()) {
        const auto [position, id] = heap.top();
        if (!all.states[id].declarations[index(kind)].empty() && bad(id) && firstDeclaration(id) == position)
          break;
        heap.pop();
      }
      if (heap.empty()) return cutSome;
      const std::uint32_t id = heap.top().second;
      const NameState& n = all.states[id];
      // "function NAME" or "var NAME", in room kept from the walk before.
      std::string& hit = scratch.hit;
      hit.assign(kPrefix[index(kind)]);
      hit.append(all.ids.name(id));
      if (kind == Kind::vars && n.failures > 0) {
        for (const std::size_t position : n.candidates[index(kind)].all(stands(kind, id, false))) {
          // The first declaring token whose probe fails.
          const Candidates::Entry* e = candidates[index(kind)].find(position);
          if (e != nullptr && e->state.probe == Probe::fails) failAt(position, hit);
        }
      }
      if (kind == Kind::functions && n.declaring[index(kind)] >= 2) {
        log.report.append("multiple definitions of ").append(hit).append("\n");
      }
      const std::size_t s = firstCandidate(id);
      const std::size_t e = kind == Kind::functions
                                ? braceScanEnd(LiveCursor(live, s))
                                : statementScanEnd(LiveCursor(live, s), [&] { failAt(s, hit); });
      cut(s, e);
      cutSome = true;
      log.report.append(hit).append(" was garbage\n");
    }
  }
};

// Runs `passes` on a sweep of `text` and gives the text they leave, as the
// pieces of the input that survive. The sweep's tables are gone before the
// pieces are gathered: of a file that is mostly cut, each is as large.
template <class Passes>
std::vector<std::string_view> survivingPieces(std::string_view text, RunLog& log, Passes&& passes) {
  LiveText live(text);
  {
    SweepState sweep(live, log);
    passes(sweep);
  }
  return live.livePieces();
}

}  // namespace

std::string doReplaceFunctions(std::string_view text, RunLog& log) {
  return joined(survivingPieces(text, log, [](SweepState& sweep) { sweep.runPass(Kind::functions); }));
}

std::string doReplaceVars(std::string_view text, RunLog& log) {
  return joined(survivingPieces(text, log, [](SweepState& sweep) { sweep.runPass(Kind::vars); }));
}

std::string sweepText(std::string_view text, RunLog& log) { return joined(sweepPieces(text, log)); }

std::vector<std::string_view> sweepPieces(std::string_view text, RunLog& log) {
  // A pass that cuts nothing hands the next pass the text that the pass
  // before it ended on, where a pass of that kind found nothing: from there
  // on nothing changes, so the remaining passes are skipped.
  return survivingPieces(text, log, [](SweepState& sweep) {
    sweep.runPass(Kind::functions);
    if (sweep.runPass(Kind::vars) && sweep.runPass(Kind::functions)) sweep.runPass(Kind::vars);
  });
}

}  // namespace sweep
