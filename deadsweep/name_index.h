// NameIndex: the names a sweep keeps counts for (the names of all
// candidates), each with an id from the name table, its count of tokens
// (whole-word occurrences) and what it has as a declared name. Counting a
// stretch of text looks up each of its tokens once, in prefetched batches.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

#include "deadsweep/character_rules.h"
#include "deadsweep/chunked_vector.h"
#include "deadsweep/name_table.h"
#include "deadsweep/positions.h"
#include "deadsweep/text_scan.h"

namespace sweep {

// Where a name's candidates of one kind of declaration stand, for the
// candidate index.
struct NameState {
  Positions candidates;
  Positions declarations;  // the candidates the declaration scan yields
};

// A name's counts, as a walk reads them.
struct NameCounts {
  long long tokens = 0;         // whole-word occurrences, declaring ones included
  long long declaring[2] = {};  // whole-word occurrences after the keyword and blank, per kind
  long long effects = 0;        // declaring var ones whose probe sees a possible side effect
  long long failures = 0;       // declaring var ones whose probe meets the line-feed limit
};
enum class Counted : unsigned char { tokens, declaringFunctions, declaringVars, effects, failures };
constexpr Counted declaringOf(Kind kind) { return static_cast<Counted>(1 + index(kind)); }
static_assert(declaringOf(Kind::functions) == Counted::declaringFunctions &&
              declaringOf(Kind::vars) == Counted::declaringVars);

// Every count of a name is at most the number of tokens that ever stood in
// the text (and the count of a name that waits to be counted, which the
// windows take from, at least minus that): half its bytes, and one per cut
// of five bytes or more. So below kNarrowCountsBelow bytes they fit 32 bits,
// and a name's counts take 20 bytes instead of 40; a larger text takes the
// wide form.
constexpr std::size_t kNarrowCountsBelow = std::size_t{1} << 31;
static_assert(kNarrowCountsBelow / 2 + kNarrowCountsBelow / 5 <= std::size_t{INT32_MAX});
enum class CountWidth : unsigned char { narrow, wide };
constexpr CountWidth countWidthFor(std::size_t textSize) {
  return textSize < kNarrowCountsBelow ? CountWidth::narrow : CountWidth::wide;
}

// Calls f(begin, id) for every token of `text` that the table holds, in
// order, `begin` being where it starts in `text`. Over a large text the
// table does not stay in the cache, so the tokens go in batches: the slots
// of a whole batch are asked for first, then looked at.
//
// With `ahead`, ahead(id) is called for each known token of a batch before
// f is called for any of them: what f changes by id (a count) can be asked
// for there, so that a batch's misses on it are waited for together, not
// one token at a time.
template <class Ahead, class F>
void forEachKnownToken(const NameTable& ids, std::string_view text, Ahead&& ahead, F&& f) {
  constexpr std::size_t kBatch = 64;
  struct Pending {
    std::size_t begin;
    std::size_t length;
    NameTable::Hashed hashed;
    std::size_t home;  // where its look-up begins, as its prefetch asked
  };
  Pending batch[kBatch];
  std::size_t n = 0;
  std::uint32_t found[kBatch];
  const auto flush = [&] {
    std::size_t known = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t id =
          ids.findFrom(batch[i].home, {text.data() + batch[i].begin, batch[i].length}, batch[i].hashed);
      if (id == NameTable::kMissing) continue;
      ahead(id);
      batch[known].begin = batch[i].begin;
      found[known++] = id;
    }
    for (std::size_t i = 0; i < known; ++i) f(batch[i].begin, found[i]);
    n = 0;
  };
  // A token that starts before this has eight bytes of the text from its
  // start, read as one word: most tokens are that short, and their hash then
  // takes no loop over bytes. A text shorter than a word (a cut's window
  // may be) has no such token.
  const std::size_t wordsReadableBefore = text.size() >= 8 ? text.size() - 7 : 0;
  // Inlined into the scan, which then keeps its masks in registers: called,
  // the step for each token cost about as much again as the step itself.
  forEachToken(
      text, [&](std::size_t b, std::size_t e) __attribute__((always_inline)) {
        const std::string_view token(text.data() + b, e - b);
        if (!ids.mayHold(token)) return;
        Pending& p = batch[n];
        p = {b, e - b,
             b < wordsReadableBefore ? NameTable::hashOfLoaded(token, NameTable::loadedWord(token.data()))
                                     : NameTable::hashOf(token),
             0};
        p.home = ids.home(p.hashed.hash);
        __builtin_prefetch(&ids.slots[p.home]);
        if (++n == kBatch) flush();
      });
  flush();
}
template <class F>
void forEachKnownToken(const NameTable& ids, std::string_view text, F&& f) {
  forEachKnownToken(
      ids, text, [](std::uint32_t) {}, f);
}

// About how many names of each kind of declaration a sweep of `text` holds,
// for the first size of its tables: the candidates of either kind counted
// over slices spread through the text. Sized by the bytes alone, the tables
// of a file of short functions, a name every few dozen bytes, grew by
// doubling three times over, each time into memory the system must first
// clear, while the first count waited. Names declared many times are
// overcounted; a table sized for names that do not come costs the address
// space only, as its slots are cleared pages until a name lands there.
struct ExpectedNames {
  std::size_t functions;
  std::size_t vars;
  std::size_t most() const { return std::max(functions, vars); }
};
ExpectedNames expectedNames(std::string_view text);

struct NameIndex {
  // A name's state of the kind it was first given one of, by id; the few
  // names that are candidates of both kinds have their other in `others`.
  // Two states a name, one of them empty, took half of each name's room.
  ChunkedVector<NameState> states;
  ChunkedVector<NameState> others;
  NameTable ids;
  // Each name's length up to 62 in the low six bits (63: look at its
  // bytes), one byte a name: a cut asks for the lengths of the names of all
  // the candidates it takes away, and the names' words and bytes are not in
  // the cache. Above them, the kind of the name's state states[id] (0: none
  // yet, else 1 + index(kind)), which every look at a state asks for.
  std::vector<std::uint8_t> lengths;
  static constexpr unsigned kKindShift = 6;
  static constexpr std::uint8_t kLongName = (1u << kKindShift) - 1;
  std::size_t longest = 0;  // bytes of the longest name held

  // The tables of the counts, one of which is used. They are read at every
  // token a count meets, so they are plain vectors, with room made for the
  // names expected. A record holds the counts a walk reads of every name, by
  // Counted, in 16 bytes (narrow): the failures, which a file that is
  // written back has none of, stand aside, and the kind of a name's states
  // shares its length's byte. With those in it the record took 24 bytes,
  // the largest of a name's tables beside its slot.
  template <class Count>
  struct CountsOf {
    Count of[4];
  };
  std::vector<CountsOf<std::int32_t>> narrowCounts;
  std::vector<CountsOf<std::int64_t>> wideCounts;
  // By id, as far as some name has one: the index in `others` plus one of
  // the name's state of its second kind (0: none), and its count of
  // declaring var tokens whose probe meets the line-feed limit.
  std::vector<std::uint32_t> otherOf;
  std::vector<long long> failuresOf;

 private:
  bool wide;  // which of the two tables holds the counts
  template <class F>
  decltype(auto) on(std::uint32_t id, F&& f) const {
    return wide ? f(wideCounts[id]) : f(narrowCounts[id]);
  }
  template <class F>
  decltype(auto) on(std::uint32_t id, F&& f) {
    return wide ? f(wideCounts[id]) : f(narrowCounts[id]);
  }
  static constexpr std::size_t at(Counted what) { return static_cast<std::size_t>(what); }
  static_assert(static_cast<std::size_t>(Counted::failures) == 4, "the counts in the record come first");
  static std::uint8_t lengthByte(std::size_t n) {
    return static_cast<std::uint8_t>(std::min<std::size_t>(n, kLongName));
  }
  unsigned kindOf(std::uint32_t id) const { return lengths[id] >> kKindShift; }
  void setKind(std::uint32_t id, Kind kind) {
    lengths[id] = static_cast<std::uint8_t>((lengths[id] & kLongName) | ((1 + index(kind)) << kKindShift));
  }
  std::uint32_t otherIndex(std::uint32_t id) const { return id < otherOf.size() ? otherOf[id] : 0; }
  long long failures(std::uint32_t id) const { return id < failuresOf.size() ? failuresOf[id] : 0; }
  [[gnu::noinline]] void addFailures(std::uint32_t id, long long delta) {
    if (delta == 0) return;
    if (id >= failuresOf.size()) failuresOf.resize(id + 1);
    failuresOf[id] += delta;
  }

 public:
  // Room for about `expected` names before the tables first grow. A name
  // that stands in `stable`, which outlives the index, is kept as a view.
  // The counts are as wide as a text of `stable`'s size needs, or `width`.
  explicit NameIndex(std::size_t expected, std::string_view stable = {})
      : NameIndex(expected, stable, countWidthFor(stable.size())) {}
  NameIndex(std::size_t expected, std::string_view stable, CountWidth width)
      : ids(expected, stable), wide(width == CountWidth::wide) {
    lengths.reserve(NameTable::withMargin(expected));
    reserveCounts(NameTable::withMargin(expected));
  }

  std::size_t size() const { return states.size(); }
  std::string_view name(std::uint32_t id) const { return ids.name(id); }
  std::size_t nameLength(std::uint32_t id) const {
    const unsigned n = lengths[id] & kLongName;
    return n < kLongName ? n : ids.name(id).size();
  }

  // The id of `name`, entered with no tokens counted if it is new (`added`).
  std::uint32_t intern(std::string_view name, bool& added) {
    return intern(name, NameTable::hashOf(name), added);
  }
  std::uint32_t intern(std::string_view name, const NameTable::Hashed& hashed, bool& added) {
    NameState* made = nullptr;
    const std::uint32_t id = intern(name, hashed, made);
    added = made != nullptr;
    return id;
  }
  // The same, with the state of a new name, which has no kind yet, in
  // `made` (else null).
  std::uint32_t intern(std::string_view name, const NameTable::Hashed& hashed, NameState*& made) {
    // A new name goes where the look-up missed it, with no second walk.
    std::size_t stopped = 0;
    const std::uint32_t known = ids.findFrom(ids.home(hashed.hash), name, hashed, stopped);
    if (known != NameTable::kMissing) return known;
    made = &states.emplace_back();
    if (wide) {
      wideCounts.push_back({});
    } else {
      narrowCounts.push_back({});
    }
    lengths.push_back(lengthByte(name.size()));
    longest = std::max(longest, name.size());
    return ids.addAt(name, hashed, stopped);
  }

  // Gives `id`, a name with no token, candidate or count left that was
  // never reported, to `name`, which the index does not hold, as a new name
  // with no tokens counted: a seam that forms a name mostly takes one away.
  // `was` is the hash of the name it has now.
  void rename(std::uint32_t id, const NameTable::Hashed& was, std::string_view name,
              const NameTable::Hashed& hashed) {
    ids.rename(id, was, name, hashed);
    states[id] = NameState();
    on(id, [](auto& c) { c = {}; });
    if (id < otherOf.size()) otherOf[id] = 0;
    if (id < failuresOf.size()) failuresOf[id] = 0;
    lengths[id] = lengthByte(name.size());  // and no kind yet
    longest = std::max(longest, name.size());
  }

  // Gives the name `id`, which intern() has just made, the kind `kind`:
  // `made` is then its state of that kind.
  void makeFirstState(Kind kind, std::uint32_t id) { setKind(id, kind); }

  // The state of kind `kind` of the name `id`, made if it has none.
  // Asked at every cut and walk step, mostly of the kind the name has: that
  // is answered inline, the rest aside.
  NameState& state(Kind kind, std::uint32_t id) {
    if (kindOf(id) == 1 + index(kind)) return states[id];
    return otherState(kind, id);
  }
  [[gnu::noinline]] NameState& otherState(Kind kind, std::uint32_t id) {
    if (kindOf(id) == 0) {
      setKind(id, kind);
      return states[id];
    }
    if (otherIndex(id) == 0) {
      others.emplace_back();
      if (id >= otherOf.size()) otherOf.resize(id + 1);
      otherOf[id] = static_cast<std::uint32_t>(others.size());
    }
    return others[otherOf[id] - 1];
  }
  // The same, or an empty state if the name has none of `kind`.
  const NameState& state(Kind kind, std::uint32_t id) const {
    static const NameState kNone;
    if (kindOf(id) == 1 + index(kind)) return states[id];
    if (kindOf(id) == 0 || otherIndex(id) == 0) return kNone;
    return others[otherIndex(id) - 1];
  }

  // The counts of the name `id`.
  NameCounts counts(std::uint32_t id) const {
    NameCounts n = on(id, [](const auto& c) {
      return NameCounts{c.of[at(Counted::tokens)],
                        {c.of[at(Counted::declaringFunctions)], c.of[at(Counted::declaringVars)]},
                        c.of[at(Counted::effects)],
                        0};
    });
    n.failures = failures(id);
    return n;
  }
  long long tokens(std::uint32_t id) const {
    return on(id, [](const auto& c) { return static_cast<long long>(c.of[at(Counted::tokens)]); });
  }
  void add(std::uint32_t id, Counted what, long long delta) {
    if (what == Counted::failures) {
      addFailures(id, delta);
      return;
    }
    on(id, [&](auto& c) {
      auto& n = c.of[at(what)];
      n = static_cast<std::remove_reference_t<decltype(n)>>(n + delta);
    });
  }
  void setTokens(std::uint32_t id, long long n) {
    on(id, [&](auto& c) {
      auto& to = c.of[at(Counted::tokens)];
      to = static_cast<std::remove_reference_t<decltype(to)>>(n);
    });
  }
  // Calls f(rows) with the table of the counts as it is, of one width, to
  // be indexed by id: a pass that counts every token of a text asks which
  // width once, not at each token.
  template <class F>
  void onCountRows(F&& f) {
    if (wide) {
      f(wideCounts.data());
    } else {
      f(narrowCounts.data());
    }
  }
  static constexpr std::size_t kTokensAt = static_cast<std::size_t>(Counted::tokens);
  // Asks for the counts of `id` to be brought into the cache, to be changed.
  void prefetchCounts(std::uint32_t id) const {
    on(id, [](const auto& c) { __builtin_prefetch(&c, 1); });
  }
  // Makes room for `n` names in all, which costs address space only until
  // the pages are touched.
  void reserve(std::size_t n) {
    states.reserve(n);
    reserveCounts(n);
  }
  // How many names the counts hold before they grow.
  std::size_t countsRoom() const { return wide ? wideCounts.capacity() : narrowCounts.capacity(); }
  // Room asked for ahead is a hint, sized from a sample that overcounts
  // names declared many times: a machine may refuse that much address space
  // in one request even where the names' real counts fit. Then the counts
  // grow as the names come, and only running out of memory for those ends
  // the run.
  void reserveCounts(std::size_t n) {
    try {
      if (wide) {
        wideCounts.reserve(n);
      } else {
        narrowCounts.reserve(n);
      }
    } catch (const std::bad_alloc&) {
    }
  }

  // Gives back the memory of every name held, and is then empty: for a
  // part of the first count once its names are moved, whose tables were
  // held while the next part's names went in.
  void release() {
    states.release();
    others.release();
    ids = NameTable();
    std::vector<std::uint8_t>().swap(lengths);
    std::vector<std::uint32_t>().swap(otherOf);
    std::vector<long long>().swap(failuresOf);
    std::vector<CountsOf<std::int32_t>>().swap(narrowCounts);
    std::vector<CountsOf<std::int64_t>>().swap(wideCounts);
    longest = 0;
  }

  // Gives back the pages that hold only what names below `id` have, which
  // are not asked for again: for a part of the first count whose names are
  // moved into the sweep's index in the order of their ids. Its tables
  // and the sweep's, held whole at once, made the peak of a file of many
  // names of both kinds. Its states of a second kind, and its others, stay.
  void giveBackBelow(std::uint32_t id) {
    states.giveBackBelow(id);
    const auto front = [&](const auto& v) {
      giveBackPages(v.data(), std::min<std::size_t>(id, v.size()) * sizeof(v[0]));
    };
    front(narrowCounts);
    front(wideCounts);
    front(lengths);
    front(ids.names.where);
  }

  // Adds `delta` to the count of every name that stands as a token in
  // `text`; with `touched`, lists those names there.
  void countTokens(std::string_view text, long long delta, std::vector<std::uint32_t>* touched);

  // Sets the token counts of `names` to what `text`, the whole live text,
  // holds: for names the counts so far have missed.
  void recount(const std::vector<std::uint32_t>& names, std::string_view text);
};

}  // namespace sweep
