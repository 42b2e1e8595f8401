// LiveText: a pass's input text with the stretches cut so far marked dead.
// A cut never moves a byte that survives, so positions in the input stay
// valid for the whole pass, and the result is written out once at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_program.h"
#include "deadsweep/byte_masks.h"
#include "deadsweep/dead_stretches.h"

namespace sweep {

struct LiveText {
  using Stretches = DeadStretches;
  std::string_view text;
  Stretches dead;  // disjoint, never adjacent

  explicit LiveText(std::string_view t) : text(t) {}
  // The look-up finger points into `dead`: a copy would point into another map.
  LiveText(const LiveText&) = delete;
  LiveText& operator=(const LiveText&) = delete;

  std::size_t size() const { return text.size(); }
  // The first dead stretch that starts after `at` (or at or after it).
  // The look-ups around one cut are near each other: each starts from the
  // answer of the last one and steps through a few stretches, where a
  // search of the blocks' index would miss the cache at its first steps.
  Stretches::const_iterator firstAfter(std::size_t at) const {
    return hasFinger && fingerFrom <= at && at < fingerTo ? finger : seek(at);
  }
  Stretches::const_iterator firstFrom(std::size_t at) const {
    return at == 0 ? dead.begin() : firstAfter(at - 1);
  }
  // The stretch after `it`, which is not the end.
  static Stretches::const_iterator after(Stretches::const_iterator it) { return ++it; }
  // The stretch before `it`, which is not the first.
  static Stretches::const_iterator before(Stretches::const_iterator it) { return --it; }
  // The first live position at or after `at`, or size().
  std::size_t nextLive(std::size_t at) const;
  // Marks [start, end) dead; dead stretches inside it merge with it.
  void cut(std::size_t start, std::size_t end);
  // The same, where `from` is the first dead stretch after `start`, which
  // the caller has at hand, or any later one up to the first after `end`.
  void cutFrom(std::size_t start, std::size_t end, const Stretches::const_iterator& from);
  // The offset of `at` in the text as it is now, without the dead bytes.
  std::size_t currentOffset(std::size_t at) const;
  // Calls f(begin, end) for each stretch of live bytes within [from, to), in
  // order: the work of going over a range costs its live stretches, however
  // much of it is dead.
  template <class F>
  void forEachLive(std::size_t from, std::size_t to, F&& f) const {
    // One look-up: the stretch after `from`, and the one before it, which
    // may hold it. The first stretch after where that one ends is then the
    // same, since stretches are never adjacent.
    std::size_t at = from;
    auto next = firstAfter(from);
    if (next != dead.begin()) {
      const auto holder = before(next);
      if (at < holder->second) at = holder->second;
    }
    forEachLiveFrom(at, to, next, f);
  }
  // The same from a live position `at`, where `next` is the first dead
  // stretch after it, which the caller has at hand.
  template <class F>
  void forEachLiveFrom(std::size_t at, std::size_t to, Stretches::const_iterator next, F&& f) const {
    for (; at < to; next = after(next)) {
      const std::size_t end = next != dead.end() && next->first < to ? next->first : to;
      f(at, end);
      if (next == dead.end() || end >= to) break;
      at = next->second;  // stretches are never adjacent: live again here
    }
  }
  // The live stretches in order, as views into the text.
  std::vector<std::string_view> livePieces() const;
  // The live bytes in order.
  std::string liveBytes() const;
  // The dead stretches as a cut log, last first: each cut's offset is then
  // still an offset of the text right before it.
  void appendCuts(RunLog& log) const;

 private:
  // The answer of the last look-up, valid while `hasFinger`: a cut moves
  // the stretches in their blocks, and puts it on the stretch after its own.
  // It is the answer for every position in [fingerFrom, fingerTo): the
  // look-ups of one cut mostly ask within that, and take it with two
  // compares.
  mutable Stretches::const_iterator finger;
  mutable std::size_t fingerFrom = 0;
  mutable std::size_t fingerTo = 0;
  mutable bool hasFinger = false;
  std::size_t lastCutStart = 0;  // where the last cut started: the walk's direction
  // Puts the finger on `it`, where the stretch before it starts at `from`
  // (0 where there is none).
  void setFinger(Stretches::const_iterator it, std::size_t from) const {
    finger = it;
    hasFinger = true;
    fingerFrom = from;
    fingerTo = it != dead.end() ? it->first : SIZE_MAX;
  }
  Stretches::const_iterator seek(std::size_t at) const;  // firstAfter, away from the finger
};

// The pieces one after another.
std::string joined(const std::vector<std::string_view>& pieces);

// What a visit of the bytes a scan stops at (LiveCursor::visitAny) does
// next: go on, stop at this byte, or pass over the live byte after it,
// whatever that is (the byte a backslash escapes inside quotes).
enum class Visit : unsigned char { goOn, stop, passNext };

// Walks the live bytes of a LiveText from a position on (a scans.h cursor).
// No cut may be made while a cursor is in use.
struct LiveCursor {
  const LiveText* live;
  std::size_t at;
  LiveText::Stretches::const_iterator next;  // the first dead stretch after `at`
  std::size_t gap;                           // where it starts, or size

  // The 64-byte lines from the start that the cursor asks for as it is made.
  static constexpr std::size_t kLinesAskedFor = 4;
  LiveCursor(const LiveText& l, std::size_t from);
  bool done() const { return at >= live->size(); }
  unsigned char byte() const { return static_cast<unsigned char>(live->text[at]); }
  std::size_t position() const { return at; }
  void advance() {
    if (++at == gap && gap < live->size()) skipDead();
  }
  // Moves on to the first live byte from here on that is one of `wanted`,
  // or to the end: a stretch of live bytes at a time.
  template <std::size_t N>
  void skipToAny(const std::array<unsigned char, N>& wanted) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(live->text.data());
    for (;;) {
      at = findAnyByte(bytes, at, gap, live->size(), wanted);
      if (at < gap || gap >= live->size()) return;
      skipDead();
    }
  }

  // Calls visit(position, byte) for each live byte from here on that is one
  // of `wanted` (none of which is a zero byte), in order, until it says
  // Visit::stop; the cursor then stands at that byte, else at the end. The
  // live bytes are classified 64 at a time, so that the bytes a scan passes
  // over cost no step of their own.
  template <std::size_t N, class F>
  void visitAny(const std::array<unsigned char, N>& wanted, F&& visit) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(live->text.data());
    const std::size_t size = live->size();
    bool passFirst = false;  // the next live byte is passed over
    for (;;) {
      for (std::size_t block = at; block < gap; block += 64) {
        std::uint64_t bits = anyByteBitsAt(bytes, size, block, wanted);
        if (gap - block < 64) bits &= (std::uint64_t{1} << (gap - block)) - 1;
        if (passFirst) bits &= ~std::uint64_t{1};
        passFirst = false;
        while (bits != 0) {
          const auto k = static_cast<unsigned>(__builtin_ctzll(bits));
          bits &= bits - 1;
          const std::size_t p = block + k;
          const Visit then = visit(p, bytes[p]);
          if (then == Visit::stop) {
            at = p;
            return;
          }
          if (then == Visit::passNext) {
            if (k == 63 || p + 1 == gap) {
              passFirst = true;
            } else {
              bits &= ~(std::uint64_t{1} << (k + 1));
            }
          }
        }
      }
      if (gap >= size) {
        at = size;
        return;
      }
      at = gap;
      skipDead();
    }
  }

 private:
  void skipDead() {
    at = next->second;  // stretches are never adjacent: live again here
    next = live->after(next);
    gap = next != live->dead.end() ? next->first : live->size();
  }
};

}  // namespace sweep
