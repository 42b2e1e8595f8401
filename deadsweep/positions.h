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

}  // namespace sweep
