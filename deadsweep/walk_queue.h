// WalkQueue: the bad names of a pass by first declaration, smallest first,
// as a walk asks for them. A pass starts with every bad name entered in
// order of id, which is the order names were first met, so mostly the order
// of their first declarations; and a cut mostly re-enters its name at a
// later declaration than the ones before it. So the queue keeps entries that
// come in order in plain runs, read from the front with no sifting, and
// only those that come out of order in a heap: a heap of hundreds of
// thousands of names would miss the cache at every level of every pop.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace sweep {

struct WalkQueue {
  using Entry = std::pair<std::size_t, std::uint32_t>;  // first declaration, name

  // Entries in order, read from `head` on: one run filled at the pass's
  // start, one filled by the entries that come after all others in it. An
  // entry takes one word, the low 32 bits of its position above its name's
  // id, beside the high bits that all of the run's positions share: a pass
  // that starts with every name of a file of seams queued took 16 bytes a
  // name, a sixteenth of the peak memory. One of other high bits (past 4
  // GiB) goes to the other run, or the heap.
  struct Run {
    std::vector<std::uint64_t> entries;
    std::size_t head = 0;
    std::size_t high = 0;  // the high bits of every position held
    bool empty() const { return head == entries.size(); }
    Entry front() const { return unpacked(entries[head]); }
    // Appends `e` if it keeps the run in order. An entry the same as the
    // last is not kept twice: a cut touches a name once per token it counts.
    bool tryAppend(const Entry& e) {
      const std::uint64_t word = packed(e);
      if (!empty() && (highOf(e) != high || word < entries.back())) return false;
      if (empty()) {
        clear();
        high = highOf(e);
      }
      if (entries.empty() || entries.back() != word) {
        // Grown with its read front in it, the run would copy that front too,
        // into pages of the new room: once the front is half the run, it is
        // dropped instead. A smaller one stays (the run grows, and copies
        // it): dropped, it would leave room for a few entries only, and a
        // walk that takes one entry and puts one back would move the whole
        // run at every step.
        if (entries.size() == entries.capacity() && 2 * head >= entries.size()) dropReadFront();
        entries.push_back(word);
      }
      return true;
    }
    void popFront() {
      // The pages of the entries read are given back as the walk goes: a
      // pass of a file of functions starts with every name queued, and the
      // run's pages, touched to the end, were a twelfth of the peak memory
      // once the cuts' dead stretches and report lines had grown.
      if (++head - given >= kGiveBackEvery) giveBackReadPages();
    }
    void clear() {
      entries.clear();
      head = 0;
      given = 0;
    }

   private:
    static constexpr std::size_t kGiveBackEvery = std::size_t{128} << 10;  // entries: 1 MiB
    std::size_t given = 0;  // the entries before this have had their pages given back
    static std::size_t highOf(const Entry& e) { return e.first >> 32; }
    static std::uint64_t packed(const Entry& e) {
      return (std::uint64_t{static_cast<std::uint32_t>(e.first)} << 32) | e.second;
    }
    Entry unpacked(std::uint64_t word) const {
      return {(high << 32) | static_cast<std::size_t>(word >> 32), static_cast<std::uint32_t>(word)};
    }
    void dropReadFront() {
      entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(head));
      head = 0;
      given = 0;
    }
    // The whole pages that hold only entries before `head`, which are never
    // read again, are given back to the system: read again, they would be
    // zero, which nothing does (a push past the room drops them, or copies
    // them along unread).
    void giveBackReadPages() {
      static const auto kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
      const auto from = reinterpret_cast<std::uintptr_t>(entries.data() + given);
      const auto to = reinterpret_cast<std::uintptr_t>(entries.data() + head);
      const std::uintptr_t first = (from + kPage - 1) / kPage * kPage;
      const std::uintptr_t last = to / kPage * kPage;
      // The address is the run's own room; where the call fails, the pages stay.
      // NOLINTNEXTLINE(performance-no-int-to-ptr)
      if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
      given = head;
    }
  };
  Run runs[2];
  std::vector<Entry> heap;  // the rest, a min-heap

  void clear() {
    for (Run& r : runs) r.clear();
    heap.clear();
  }
  bool empty() const { return runs[0].empty() && runs[1].empty() && heap.empty(); }
  // Room for `n` entries in order before the first run grows: a pass that
  // starts with every name of a file of functions queued would otherwise
  // copy the run a dozen times, each into fresh memory the system clears.
  // Room not used is address space only.
  void reserve(std::size_t n) { runs[0].entries.reserve(n); }

  void push(const Entry& e) {
    for (Run& r : runs) {
      if (r.tryAppend(e)) return;
    }
    heap.push_back(e);
    std::push_heap(heap.begin(), heap.end(), std::greater<>());
  }

  // The smallest entry; the queue is not empty.
  Entry top() const {
    const int from = smallest();
    return from == kHeap ? heap.front() : runs[from].front();
  }
  void pop() { popFrom(smallest()); }
  // top() and pop() in one, with one look for where the smallest is.
  Entry popSmallest() {
    const int from = smallest();
    const Entry e = from == kHeap ? heap.front() : runs[from].front();
    popFrom(from);
    return e;
  }

 private:
  static constexpr int kHeap = 2;
  void popFrom(int from) {
    if (from != kHeap) {
      runs[from].popFront();
      return;
    }
    std::pop_heap(heap.begin(), heap.end(), std::greater<>());
    heap.pop_back();
  }
  // Where the smallest entry is: a run's index, or kHeap.
  int smallest() const {
    int from = kHeap;
    for (int r = 0; r < 2; ++r) {
      if (runs[r].empty()) continue;
      const Entry e = runs[r].front();
      if ((from == kHeap && (heap.empty() || e < heap.front())) ||
          (from != kHeap && e < runs[from].front())) {
        from = r;
      }
    }
    return from;
  }
};

}  // namespace sweep
