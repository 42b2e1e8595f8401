// Positions: where one name's candidates (or its declarations) stand, asked
// for the first of them. The set does not know which position went: the
// caller says which ones still stand when it asks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace sweep {

// The positions of one name's candidates or of its declarations, asked for
// the first of them. Most names stand in one place, which is kept inline. A
// name that stands in many (a loop variable declared in every function, or
// one var statement repeated: millions) keeps them in a run in order, the
// way the first scan and most cuts enter them, and only those that come out
// of order in a min-heap: a heap of millions would miss the cache at every
// level each time a cut takes its first position away. A position that has
// gone is dropped only when it comes to the front, where the caller's test
// of what stands there now tells. A position can be held more than once
// when it went and came back; `count` is exact. Every name has four of
// these, so each is one word: the one position, none, or the address of the
// many marked by the top bit, which neither a position nor a user-space
// address has.
struct Positions {
  struct Many {
    std::size_t count = 0;
    std::vector<std::size_t> run;  // in order from `head` on
    std::size_t head = 0;
    std::vector<std::size_t> heap;

    void insert(std::size_t x) {
      if (head == run.size()) {
        run.clear();
        head = 0;
      }
      if (run.empty() || run.back() <= x) {
        run.push_back(x);
      } else {
        heap.push_back(x);
        std::push_heap(heap.begin(), heap.end(), std::greater<>());
      }
    }
    // The smallest position held, which is there.
    std::size_t smallest() const {
      if (head == run.size()) return heap.front();
      return heap.empty() || run[head] < heap.front() ? run[head] : heap.front();
    }
    void popSmallest() {
      if (head != run.size() && (heap.empty() || run[head] < heap.front())) {
        // What was read is dropped once it is half the run.
        if (++head >= 1024 && 2 * head >= run.size()) {
          run.erase(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(head));
          head = 0;
        }
        return;
      }
      std::pop_heap(heap.begin(), heap.end(), std::greater<>());
      heap.pop_back();
    }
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
      m = new Many{.count = 1, .run = {word}, .head = 0, .heap = {}};
      word = kMany | reinterpret_cast<std::uintptr_t>(m);
    }
    ++m->count;
    m->insert(x);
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
    while (!holds(m->smallest())) m->popSmallest();
    return m->smallest();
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
    for (std::size_t i = m->head; i < m->run.size(); ++i) {
      if (holds(m->run[i])) out.push_back(m->run[i]);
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

}  // namespace sweep
