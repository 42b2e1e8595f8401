// The live text's look-ups, which step from the last answer, and its cuts;
// the stretches themselves are kept in blocks (dead_stretches).
#include "deadsweep/live_text.h"

namespace sweep {

// Steps from the finger: most look-ups step once, and a step is a pointer's.
LiveText::Stretches::const_iterator LiveText::seek(std::size_t at) const {
  constexpr int kSteps = 8;  // beyond that, search the blocks
  const auto search = [&] {
    const auto it = dead.upper_bound(at);
    setFinger(it);
    return it;
  };
  if (!hasFinger) return search();
  auto it = finger;
  int steps = 0;
  while (it != dead.end() && it->first <= at) {
    if (++steps > kSteps) return search();
    ++it;
  }
  while (it != dead.begin()) {
    const auto previous = before(it);
    if (previous->first <= at) break;
    if (++steps > kSteps) return search();
    it = previous;
  }
  setFinger(it);
  return it;
}

void LiveText::setFinger(Stretches::const_iterator it) const {
  finger = it;
  hasFinger = true;
  fingerFrom = it != dead.begin() ? before(it)->first : 0;
  fingerTo = it != dead.end() ? it->first : SIZE_MAX;
}

std::size_t LiveText::nextLive(std::size_t at) const {
  const auto it = firstAfter(at);
  if (it != dead.begin()) {
    const auto holder = before(it);
    if (at < holder->second) return holder->second;
  }
  return at;
}

// The stretches after the cut's end are found from the finger, which the
// look-ups of the cut's seam left near it.
void LiveText::cut(std::size_t start, std::size_t end) {
  const auto grown = dead.cut(start, end, firstAfter(end));
  // The finger on the stretch after the cut, where a walk that goes on
  // forwards looks next (the first declarations of bad names come mostly
  // in order); one that goes backwards steps back to the cut's own.
  setFinger(after(grown));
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
