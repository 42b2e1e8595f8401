// The live text's look-ups, which step from the last answer, and its cuts;
// the stretches themselves are kept in blocks (dead_stretches).
#include "deadsweep/live_text.h"

namespace sweep {

// Steps from the finger: most look-ups step once, and a step is a pointer's.
LiveText::Stretches::const_iterator LiveText::seek(std::size_t at) const {
  constexpr int kSteps = 8;  // beyond that, search the blocks
  if (hasFinger) {
    auto it = finger;
    if (at >= fingerTo) {  // forwards: `it` is a stretch that starts at or before `at`
      std::size_t from = fingerTo;
      for (int steps = 0; steps < kSteps; ++steps) {
        ++it;
        if (it == dead.end() || it->first > at) {
          setFinger(it, from);
          return it;
        }
        from = it->first;
      }
    } else {  // backwards: at < fingerFrom, so `it` is not the first
      for (int steps = 0; steps < kSteps; ++steps) {
        --it;
        if (it == dead.begin()) {
          setFinger(it, 0);
          return it;
        }
        const std::size_t from = before(it)->first;
        if (from <= at) {
          setFinger(it, from);
          return it;
        }
      }
    }
  }
  const auto it = dead.upper_bound(at);
  setFinger(it, it != dead.begin() ? before(it)->first : 0);
  return it;
}

std::size_t LiveText::nextLive(std::size_t at) const {
  const auto it = firstAfter(at);
  if (it != dead.begin()) {
    const auto holder = before(it);
    if (at < holder->second) return holder->second;
  }
  return at;
}

// The first stretch after the cut's end is the finger's where that holds
// it; else it is found from the cut's start, which the look-ups of the
// cut's scan left the finger on, stepping over the stretches it swallows.
void LiveText::cut(std::size_t start, std::size_t end) {
  cutFrom(start, end, hasFinger && fingerFrom <= end && end < fingerTo ? finger : firstFrom(start));
}

void LiveText::cutFrom(std::size_t start, std::size_t end, const Stretches::const_iterator& from) {
  // Most cuts of a walk that goes forwards grow the last stretch: the
  // finger then answers for every position from that stretch's start on.
  if (from == dead.end() && start >= lastCutStart) {
    if (const std::size_t grownFrom = dead.growLast(start, end); grownFrom != SIZE_MAX) {
      lastCutStart = start;
      setFinger(dead.end(), grownFrom);
      return;
    }
  }
  // Most cuts of a walk that goes backwards end where, or inside, the
  // stretch it cut before: that one grows at its front, and the finger
  // stays on it.
  if (from != dead.end() && start < lastCutStart && start < from->first && from->first <= end &&
      end <= from->second) {
    if (const std::size_t previousFrom = dead.growFront(from, start); previousFrom != SIZE_MAX) {
      lastCutStart = start;
      setFinger(from, previousFrom);
      return;
    }
  }
  auto past = from;
  while (past != dead.end() && past->first <= end) past = after(past);
  const auto grown = dead.cut(start, end, past);
  // The finger where the walk looks next: a walk that goes on forwards
  // (the first declarations of bad names come mostly in order) on the
  // stretch after the cut; one that goes backwards, cut before cut (a chain
  // of names each used only by the next), on the cut's own, which answers
  // for the bytes before it down to the stretch before.
  const bool backwards = start < lastCutStart;
  lastCutStart = start;
  if (backwards) {
    setFinger(grown, grown != dead.begin() ? before(grown)->first : 0);
  } else {
    setFinger(after(grown), grown->first);
  }
}

std::size_t LiveText::currentOffset(std::size_t at) const {
  std::size_t removed = 0;
  for (const auto& [start, end] : dead) {
    if (start >= at) break;
    removed += (end < at ? end : at) - start;
  }
  return at - removed;
}

std::vector<std::string_view> LiveText::livePieces() const {
  std::vector<std::string_view> out;
  out.reserve(dead.size() + 1);
  std::size_t from = 0;
  for (const auto& [start, end] : dead) {
    if (start > from) out.push_back(text.substr(from, start - from));
    from = end;
  }
  if (from < text.size()) out.push_back(text.substr(from));
  return out;
}

std::string LiveText::liveBytes() const { return joined(livePieces()); }

std::string joined(const std::vector<std::string_view>& pieces) {
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (const std::string_view piece : pieces) out.append(piece);
  return out;
}

void LiveText::appendCuts(RunLog& log) const {
  for (auto it = dead.end(); it != dead.begin();) {
    --it;
    log.cuts.push_back({it->first, it->second - it->first});
  }
}

LiveCursor::LiveCursor(const LiveText& l, std::size_t from) : live(&l), at(from) {
  // A scan from a cut's start reads text that was last read by the first
  // count, long out of the cache: its first lines are asked for while the
  // dead stretches are looked up.
  for (std::size_t line = 0; line < kLinesAskedFor; ++line) {
    const std::size_t p = from + line * 64;
    if (p < live->size()) __builtin_prefetch(live->text.data() + p);
  }
  // One look-up: the stretch after `from`, and the one before it, which may hold it.
  next = live->firstAfter(from);
  if (next != live->dead.begin()) {
    const auto before = live->before(next);
    if (from < before->second) at = before->second;
  }
  gap = next != live->dead.end() ? next->first : live->size();
}

}  // namespace sweep
