// Positions: where one name's candidates (or its declarations) stand, asked
// for the first of them. The set does not know which position went: the
// caller says which ones still stand when it asks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace sweep {

// The positions of one name's candidates or of its declarations, asked for
// the first of them. Most names stand in one place or two (a function
// defined twice), which are kept inline. A name that stands in many (a loop
// variable declared in every function, or one var statement repeated:
// millions) keeps them in a run in order, the way the first scan and most
// cuts enter them, and only those that come out of order in a min-heap: a
// heap of millions would miss the cache at every level each time a cut
// takes its first position away. A position that has gone is dropped only
// when it comes to the front, where the caller's test of what stands there
// now tells. A position can be held more than once when it went and came
// back; `count` is exact. Every name has four of these, so each is one word:
// none, the one position, two positions below kPairLimit (of which one may
// have gone), or the address of the many marked by the top bit, which
// neither a position nor a user-space address has.
struct Positions {
  struct Many {
    std::size_t count = 0;
    // In order from `head` on, each the low 32 bits of a position whose high
    // bits are `high`: a repeated statement's millions of positions take half
    // the room, and half the pages the system must clear. A position of
    // other high bits than the run's goes to the heap.
    std::vector<std::uint32_t> run;
    std::size_t head = 0;
    std::size_t high = 0;
    std::vector<std::size_t> heap;

    static std::size_t highOf(std::size_t x) { return x >> 32; }
    std::size_t inRun(std::size_t i) const { return (high << 32) | run[i]; }
    // Mostly after every position held, as the first scan enters them: that
    // step is the one made in place.
    void insert(std::size_t x) {
      if (head != run.size() && highOf(x) == high && run.back() <= static_cast<std::uint32_t>(x)) {
        if (run.size() == run.capacity()) grow();
        run.push_back(static_cast<std::uint32_t>(x));
        return;
      }
      insertOutOfStep(x);
    }
    // A run of a name declared millions of times (a repeated statement)
    // grows eightfold once it is large: doubling, it was copied about twice
    // over, each time into fresh pages the system must clear, and its
    // dropped copies unmapped. Room not yet written is address space only;
    // below 1 MiB the runs of a loop variable's declarations would take
    // huge pages of room they never fill.
    [[gnu::noinline]] void grow() {
      constexpr std::size_t kLarge = std::size_t{256} << 10;  // entries: 1 MiB
      run.reserve(run.size() < kLarge ? 2 * run.size() + 4 : 8 * run.size());
    }
    // Before the last position held, into an empty run, or past 4 GiB.
    [[gnu::noinline]] void insertOutOfStep(std::size_t x) {
      if (head == run.size()) {
        run.clear();
        head = 0;
      }
      if (run.empty()) high = highOf(x);
      if (highOf(x) == high && (run.empty() || run.back() <= static_cast<std::uint32_t>(x))) {
        run.push_back(static_cast<std::uint32_t>(x));
      } else {
        heap.push_back(x);
        std::push_heap(heap.begin(), heap.end(), std::greater<>());
      }
    }
    // The smallest position held, which is there. Mostly the heap is empty
    // (a repeated statement's positions all come in order): that test
    // first, and the run's front then needs none.
    std::size_t smallest() const {
      if (heap.empty()) return inRun(head);
      if (head == run.size()) return heap.front();
      return inRun(head) < heap.front() ? inRun(head) : heap.front();
    }
    void popSmallest() {
      if (heap.empty() || (head != run.size() && inRun(head) < heap.front())) {
        popRunFront();
        return;
      }
      std::pop_heap(heap.begin(), heap.end(), std::greater<>());
      heap.pop_back();
    }
    // Drops `x` where it is the smallest held.
    void popIfSmallest(std::size_t x) {
      if (heap.empty()) {
        if (inRun(head) == x) popRunFront();
      } else if (smallest() == x) {
        popSmallest();
      }
    }
    // Drops the positions of the run before `to`, none of which is held
    // any more: a run of cuts took all of them at once.
    void dropRunBefore(std::size_t to) {
      std::size_t end = head;
      if (highOf(to) > high) {
        end = run.size();
      } else if (highOf(to) == high) {
        end = static_cast<std::size_t>(std::lower_bound(run.begin() + static_cast<std::ptrdiff_t>(head),
                                                        run.end(), static_cast<std::uint32_t>(to)) -
                                       run.begin());
      }
      head = std::max(head, end);
      if (head >= 1024 && 2 * head >= run.size()) dropRead();
    }
    // What was read is dropped once it is half the run, aside: the step
    // itself is in the cut's own code.
    void popRunFront() {
      if (++head >= 1024 && 2 * head >= run.size()) dropRead();
    }
    [[gnu::noinline]] void dropRead() {
      run.erase(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(head));
      head = 0;
    }
  };
  static_assert(sizeof(std::uintptr_t) == sizeof(std::size_t) && sizeof(std::size_t) == 8);
  static constexpr std::uintptr_t kMany = std::uintptr_t{1} << 63;
  // Two positions a < b, each below kPairLimit: a in the low bits, b above
  // it; with kOneGone only one of them still stands (which, the caller's
  // test tells). A pair costs no allocation: of a function defined twice,
  // each definition's candidate goes and comes back at every cut whose seam
  // window holds it.
  static constexpr std::uintptr_t kPair = std::uintptr_t{1} << 62;
  static constexpr std::uintptr_t kOneGone = std::uintptr_t{1} << 61;
  static constexpr unsigned kPairBits = 30;
  static constexpr std::size_t kPairLimit = std::size_t{1} << kPairBits;
  // No position of a text reaches this; a lone position is below it.
  static constexpr std::uintptr_t kNone = kOneGone - 1;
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
    if (Many* m = many()) {
      ++m->count;
      m->insert(x);
      return;
    }
    // The first position of a name, as the first count enters each
    // function's candidate and declaration, in place.
    if (word == kNone) {
      word = x;
      return;
    }
    insertIntoFew(x);
  }
  // None, one or two held: the step to one more, or to many.
  [[gnu::noinline]] void insertIntoFew(std::size_t x) {
    if (word == kNone) {
      word = x;
      return;
    }
    if ((word & kPair) == 0) {
      if (word < kPairLimit && x < kPairLimit) {
        word = pair(std::min<std::size_t>(word, x), std::max<std::size_t>(word, x), false);
      } else {
        toMany({word}, 1, x);
      }
      return;
    }
    const std::size_t a = first();
    const std::size_t b = second();
    if ((word & kOneGone) != 0 && (x == a || x == b)) {
      // A position is entered only where none stands: the one that went
      // has come back, and both stand again.
      word &= ~kOneGone;
      return;
    }
    toMany({a, b}, (word & kOneGone) != 0 ? 1 : 2, x);
  }
  void erase() {
    if (Many* m = many()) {
      --m->count;
    } else if ((word & (kPair | kOneGone)) == kPair) {
      word |= kOneGone;  // of two, one stands
    } else {
      word = kNone;  // the one that stood went
    }
  }
  // Takes out `x`, which stood, where nothing comes back before the next
  // ask: as erase(), and of many, `x` held first is dropped at once, which
  // spares that ask the test of where it stood.
  void erase(std::size_t x) {
    Many* const m = many();
    if (m == nullptr) {
      erase();
      return;
    }
    --m->count;
    m->popIfSmallest(x);
  }
  // Takes out `n` positions that stood, where none is held before `to` any
  // more: those of many in order are dropped at once, the rest when they
  // come to the front.
  void eraseAllBefore(std::size_t n, std::size_t to) {
    Many* const m = many();
    if (m == nullptr) {
      for (std::size_t k = 0; k < n; ++k) erase();
      return;
    }
    m->count -= n;
    m->dropRunBefore(to);
  }
  // Takes every position of `later`, each of which lies after every one held
  // here, and leaves it none; all of them stand (a stretch of the first
  // count, entered on its own). Two runs are joined in one copy.
  void appendAll(Positions&& later) {
    if (later.empty()) return;
    if (word == kNone) {
      std::swap(word, later.word);
      return;
    }
    Many* const m = many();
    Many* const l = later.many();
    if (m != nullptr && l != nullptr && m->head != m->run.size() && m->heap.empty() && l->heap.empty() &&
        l->high == m->high) {
      m->run.insert(m->run.end(), l->run.begin() + static_cast<std::ptrdiff_t>(l->head), l->run.end());
      m->count += l->count;
    } else {
      for (const std::size_t x : later.all([](std::size_t) { return true; })) insert(x);
    }
    Positions none;
    std::swap(later.word, none.word);
  }
  // The first position where `holds(position)` says the name still stands;
  // the set is not empty.
  template <class Holds>
  std::size_t front(Holds&& holds) {
    // One or two positions that both stand (most names) need no test, and
    // no call: the walk asks at every cut.
    if ((word & (kMany | kOneGone)) == 0) return (word & kPair) == 0 ? word : first();
    return frontAsked(holds);
  }
  template <class Holds>
  std::size_t frontAsked(Holds& holds) {
    // The caller's test is asked in one place only: it is a search that the
    // walk's hot loop would otherwise hold twice.
    for (;;) {
      Many* const m = many();
      if (m == nullptr && (word & kOneGone) == 0) return (word & kPair) == 0 ? word : first();
      const std::size_t x = m != nullptr ? m->smallest() : first();
      if (holds(x)) {
        if (m == nullptr) word = x;  // of two, the first stands: the second went
        return x;
      }
      if (m != nullptr) {
        m->popSmallest();
      } else {
        word = second();  // of two, the first went
      }
    }
  }
  // All positions where the name still stands, in order.
  template <class Holds>
  std::vector<std::size_t> all(Holds&& holds) const {
    std::vector<std::size_t> out;
    const Many* const m = many();
    if (m == nullptr) {
      if ((word & kPair) != 0) {
        for (const std::size_t x : {first(), second()}) {
          if ((word & kOneGone) == 0 || holds(x)) out.push_back(x);
        }
      } else if (word != kNone) {
        out.push_back(word);
      }
      return out;
    }
    for (std::size_t i = m->head; i < m->run.size(); ++i) {
      if (holds(m->inRun(i))) out.push_back(m->inRun(i));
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
    // The address that toMany() put into the word, given back as it was.
    return reinterpret_cast<Many*>(word & ~kMany);  // NOLINT(performance-no-int-to-ptr)
  }
  static std::uintptr_t pair(std::size_t a, std::size_t b, bool oneGone) {
    return kPair | (oneGone ? kOneGone : 0) | (std::uintptr_t{b} << kPairBits) | a;
  }
  std::size_t first() const { return word & (kPairLimit - 1); }
  std::size_t second() const { return (word >> kPairBits) & (kPairLimit - 1); }
  // Moves the positions held (`count` of which stand) and `x` to the many.
  void toMany(std::initializer_list<std::size_t> held, std::size_t count, std::size_t x) {
    Many* const m = new Many{.count = count + 1, .run = {}, .head = 0, .high = 0, .heap = {}};
    for (const std::size_t h : held) m->insert(h);
    m->insert(x);
    word = kMany | reinterpret_cast<std::uintptr_t>(m);
  }
};

}  // namespace sweep
