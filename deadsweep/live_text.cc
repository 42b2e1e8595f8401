// Dead stretches in an ordered map: a look-up is logarithmic in the number of
// cuts, and walking live bytes costs one look-up per dead stretch crossed.
#include "deadsweep/live_text.h"

#include <iterator>

namespace sweep {

// Steps from the finger, keeping the stretch before the one it stands at
// where a step has passed it: most look-ups step once, and the step back
// from the end of the tree, or to a stretch's neighbour, climbs it.
LiveText::Stretches::const_iterator LiveText::seek(std::size_t at) const {
  constexpr int kSteps = 8;  // beyond that, descend the tree
  const auto descend = [&] {
    const auto it = dead.upper_bound(at);
    setFinger(it);
    return it;
  };
  if (!hasFinger) return descend();
  auto it = finger;
  auto previous = beforeFinger;  // the stretch before `it`, where `known`
  bool known = hasBeforeFinger;
  int steps = 0;
  while (it != dead.end() && it->first <= at) {
    if (++steps > kSteps) return descend();
    previous = it;
    known = true;
    it = after(it);
  }
  while (it != dead.begin()) {
    if (!known) previous = std::prev(it);
    known = true;
    if (previous->first <= at) break;
    if (++steps > kSteps) return descend();
    it = previous;
    known = false;
  }
  setFinger(it, known ? &previous : nullptr);
  return it;
}

void LiveText::setFinger(Stretches::const_iterator it, const Stretches::const_iterator* before) const {
  finger = it;
  hasFinger = true;
  hasBeforeFinger = it != dead.begin();
  if (hasBeforeFinger) beforeFinger = before != nullptr ? *before : std::prev(it);
  fingerFrom = hasBeforeFinger ? beforeFinger->first : 0;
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

// A cut that touches a stretch grows that stretch, and one that touches none
// but the stretches after it takes over the first of them (its node, taken
// out and put back with the cut's start, neither freed nor made anew), so
// that the stretches stay few and disjoint however the cuts come.
void LiveText::cut(std::size_t start, std::size_t end) {
  const auto from = firstFrom(start);
  const auto holder = from != dead.begin() ? before(from) : dead.end();
  Stretches::iterator it = dead.erase(from, from);  // the same place, to change
  Stretches::iterator grown;
  if (holder != dead.end() && holder->second >= start) {
    grown = dead.erase(holder, holder);
  } else if (it != dead.end() && it->first <= end) {
    // It starts after every stretch before it still, so it goes where it was.
    const Stretches::iterator next = std::next(it);
    Stretches::node_type node = dead.extract(it);
    if (node.empty()) return;  // never: `it` is a stretch (said for the compiler's null check)
    node.key() = start;
    grown = dead.insert(next, std::move(node));
  } else {
    grown = dead.emplace_hint(it, start, end);
  }
  if (grown->second < end) grown->second = end;
  auto next = after(grown);
  while (next != dead.end() && next->first <= grown->second) {
    if (next->second > grown->second) grown->second = next->second;
    next = dead.erase(next);
  }
  // The finger on the stretch after the cut, where a walk that goes on
  // forwards looks next (the first declarations of bad names come mostly
  // in order); one that goes backwards steps back to the cut's own
  // stretch, kept as the one before.
  const Stretches::const_iterator made = grown;
  setFinger(next, &made);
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
    const auto before = live->before(next);
    if (from < before->second) at = before->second;
  }
  gap = next != live->dead.end() ? next->first : live->size();
}

}  // namespace sweep
