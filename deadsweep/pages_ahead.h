// PagesAhead: the pages of tables that one thread fills, made present by
// another thread that has nothing else to do, a little ahead of the filling
// one. On a machine that hands freed memory back to its host, every page a
// table first touches is cleared by the kernel while the toucher waits: on a
// file of short functions that is a third of the sweep's time. Making a page
// present changes none of its bytes, so the two threads share no data: the
// filler only says how far it has got.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/huge_pages.h"

namespace sweep {

struct PagesAhead {
  // A table filled front to back, element by element, from element `first`
  // of the filler's count on; or one touched anywhere (`anywhere`), whose
  // pages are all made, in order, once the ones ahead of the filler are.
  struct Table {
    const char* data;
    std::size_t bytes;
    std::size_t elementSize = 0;
    std::size_t first = 0;
    bool anywhere = false;
    std::size_t made = 0;  // bytes from the front whose pages are made
  };
  static constexpr std::size_t kStep = std::size_t{2} << 20;  // one huge page
  // How many elements ahead of the filler the pages are made: kept small,
  // as what is made past the last element the filler makes is memory that
  // is never used.
  static constexpr std::size_t kAhead = 4096;

  std::vector<Table> tables;           // set before the filler starts
  std::atomic<std::size_t> filled{0};  // elements the filler has made
  std::atomic<bool> fillerDone{false};

  // The filler, now and then: it has made `count` elements.
  void reached(std::size_t count) { filled.store(count, std::memory_order_relaxed); }
  void done() { fillerDone.store(true, std::memory_order_release); }

  // The helping thread: makes pages until the filler is done, or there is
  // nothing left to make, or the kernel cannot.
  void makeUntilDone() {
    while (!fillerDone.load(std::memory_order_acquire)) {
      const std::size_t count = filled.load(std::memory_order_relaxed);
      bool left = false;
      bool madeSome = false;
      for (Table& t : tables) {
        if (t.anywhere || t.made == t.bytes) continue;
        left = true;
        // Nothing of a table whose first element lies further on.
        const std::size_t aheadTo = count + kAhead;
        if (aheadTo <= t.first) continue;
        const std::size_t want = std::min(t.bytes, (aheadTo - t.first) * t.elementSize);
        if (want <= t.made) continue;
        if (!makeStep(t, want)) return;
        madeSome = true;
      }
      if (madeSome) continue;
      // The filler is far enough behind: a step of a table touched anywhere.
      for (Table& t : tables) {
        if (!t.anywhere || t.made == t.bytes) continue;
        left = true;
        if (!makeStep(t, t.bytes)) return;
        madeSome = true;
        break;
      }
      if (!left) return;
      if (!madeSome) std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }

 private:
  // Makes one step of `t`'s pages towards `want` bytes from its front.
  static bool makeStep(Table& t, std::size_t want) {
    const std::size_t to = std::min(want, t.made + kStep);
    if (!populatePages(t.data + t.made, to - t.made)) return false;
    t.made = to;
    return true;
  }
};

}  // namespace sweep
