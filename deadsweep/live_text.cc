// Dead stretches in an ordered map: a look-up is logarithmic in the number of
// cuts, and walking live bytes costs one look-up per dead stretch crossed.
#include "deadsweep/live_text.h"

#include <iterator>

namespace sweep {

LiveText::Stretches::const_iterator LiveText::firstAfter(std::size_t at) const {
  constexpr int kSteps = 8;  // beyond that, descend the tree
  auto it = finger;
  int steps = 0;
  if (!hasFinger) steps = kSteps + 1;
  while (steps <= kSteps && it != dead.end() && it->first <= at) {
    it = after(it);
    ++steps;
  }
  while (steps <= kSteps && it != dead.begin() && std::prev(it)->first > at) {
    --it;
    ++steps;
  }
  if (steps > kSteps) it = dead.upper_bound(at);
  finger = it;
  hasFinger = true;
  return it;
}

std::size_t LiveText::nextLive(std::size_t at) const {
  auto it = firstAfter(at);
  if (it != dead.begin()) {
    --it;
    if (at < it->second) return it->second;
  }
  return at;
}

// A cut that touches a stretch grows that stretch, and one that touches none
// but the stretches after it takes over the first of them (its node is
// replaced by one that starts at the cut, the freed node serving at once),
// so that the stretches stay few and disjoint however the cuts come.
void LiveText::cut(std::size_t start, std::size_t end) {
  const auto from = firstFrom(start);
  Stretches::iterator it = dead.erase(from, from);  // the same place, to change
  Stretches::iterator grown;
  if (it != dead.begin() && std::prev(it)->second >= start) {
    grown = std::prev(it);
  } else if (it != dead.end() && it->first <= end) {
    // It starts after every stretch before it still, so it goes where it was.
    const std::size_t stretchEnd = it->second;
    grown = dead.emplace_hint(dead.erase(it), start, stretchEnd);
  } else {
    grown = dead.emplace_hint(it, start, end);
  }
  if (grown->second < end) grown->second = end;
  for (auto next = after(grown); next != dead.end() && next->first <= grown->second;) {
    if (next->second > grown->second) grown->second = next->second;
    next = dead.erase(next);
  }
  finger = grown;
  hasFinger = true;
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
  for (auto it = dead.rbegin(); it != dead.rend(); ++it)
    log.cuts.push_back({it->first, it->second - it->first});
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
    const auto before = std::prev(next);
    if (from < before->second) at = before->second;
  }
  gap = next != live->dead.end() ? next->first : live->size();
}

}  // namespace sweep
