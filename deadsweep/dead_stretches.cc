// The dead stretches' blocks: how a cut finds its place, grows a stretch or
// puts one in, and how blocks split when full and join when cuts that
// swallow stretches leave them near empty.
#include "deadsweep/dead_stretches.h"

#include <algorithm>

namespace sweep {

DeadStretches::const_iterator DeadStretches::upper_bound(std::size_t position) const {
  const auto head = std::upper_bound(heads.begin(), heads.end(), position);
  if (head == heads.begin()) return begin();
  const auto block = static_cast<std::size_t>(head - heads.begin()) - 1;
  const Block& b = *blocks[block];
  const Stretch* const items = b.items.data();
  const Stretch* const found = std::upper_bound(items + 1, items + b.count, position,
                                                [](std::size_t p, const Stretch& s) { return p < s.first; });
  if (found == items + b.count) return blockFront(block + 1);
  return at(block, static_cast<std::size_t>(found - items));
}

void DeadStretches::addBlock(std::size_t block) {
  const auto offset = static_cast<std::ptrdiff_t>(block);
  blocks.insert(blocks.begin() + offset, std::make_unique<Block>());
  heads.insert(heads.begin() + offset, 0);
}

// Cuts come mostly after every stretch there is: those fill the last block
// and then start a new one, so that blocks filled in order stay full. A cut
// in the middle of a full block splits it in halves.
DeadStretches::const_iterator DeadStretches::insert(const_iterator where, Stretch stretch) {
  ++stretches;
  if (blocks.empty()) {
    addBlock(0);
    blocks[0]->items[0] = stretch;
    blocks[0]->count = 1;
    heads[0] = stretch.first;
    return at(0, 0);
  }
  std::size_t block = where.block;
  std::size_t slot = where == end() ? 0 : slotOf(where);
  if (where == end()) {
    block = blocks.size() - 1;
    slot = blocks[block]->count;
  } else if (slot == 0 && block > 0 && blocks[block - 1]->count < kBlock) {
    --block;  // the end of the block before, which has room
    slot = blocks[block]->count;
  }
  if (blocks[block]->count == kBlock) {
    if (slot == kBlock) {
      addBlock(block + 1);
      ++block;
      slot = 0;
    } else {
      constexpr std::uint32_t kHalf = kBlock / 2;
      addBlock(block + 1);
      Block& full = *blocks[block];
      Block& upper = *blocks[block + 1];
      std::copy(full.items.begin() + kHalf, full.items.end(), upper.items.begin());
      full.count = kHalf;
      upper.count = kBlock - kHalf;
      heads[block + 1] = upper.items[0].first;
      if (slot > kHalf) {
        ++block;
        slot -= kHalf;
      }
    }
  }
  Block& b = *blocks[block];
  const auto offset = static_cast<std::ptrdiff_t>(slot);
  std::copy_backward(b.items.begin() + offset, b.items.begin() + b.count, b.items.begin() + b.count + 1);
  b.items[slot] = stretch;
  ++b.count;
  if (slot == 0) heads[block] = stretch.first;
  return at(block, slot);
}

void DeadStretches::eraseAfter(std::size_t block, std::size_t slot, std::size_t n) {
  stretches -= n;
  Block& b = *blocks[block];
  const std::size_t here = std::min<std::size_t>(n, b.count - slot - 1);
  std::copy(b.items.begin() + static_cast<std::ptrdiff_t>(slot + 1 + here), b.items.begin() + b.count,
            b.items.begin() + static_cast<std::ptrdiff_t>(slot + 1));
  b.count -= static_cast<std::uint32_t>(here);
  n -= here;
  // Whole blocks after it, then the front of the one after those.
  std::size_t whole = block + 1;
  while (n > 0 && blocks[whole]->count <= n) n -= blocks[whole++]->count;
  const auto from = static_cast<std::ptrdiff_t>(block + 1);
  const auto to = static_cast<std::ptrdiff_t>(whole);
  blocks.erase(blocks.begin() + from, blocks.begin() + to);
  heads.erase(heads.begin() + from, heads.begin() + to);
  if (n > 0) {
    Block& next = *blocks[block + 1];
    std::copy(next.items.begin() + static_cast<std::ptrdiff_t>(n), next.items.begin() + next.count,
              next.items.begin());
    next.count -= static_cast<std::uint32_t>(n);
    heads[block + 1] = next.items[0].first;
  }
  // A block left with few stretches takes in the next one where both fit
  // in half a block: blocks stay at least a quarter full on the whole, and
  // a cut right after this one does not split them again.
  if (block + 1 < blocks.size() && b.count + blocks[block + 1]->count <= kBlock / 2) {
    const Block& next = *blocks[block + 1];
    std::copy(next.items.begin(), next.items.begin() + next.count, b.items.begin() + b.count);
    b.count += next.count;
    const auto gone = static_cast<std::ptrdiff_t>(block + 1);
    blocks.erase(blocks.begin() + gone);
    heads.erase(heads.begin() + gone);
  }
}

// The stretches that touch or meet [start, end) are those right before
// `after` that end at `start` or later: the first of them grows to hold them
// all and the rest go.
DeadStretches::const_iterator DeadStretches::cutAcross(std::size_t start, std::size_t end,
                                                       const_iterator after) {
  const_iterator first = after;
  std::size_t merged = 0;
  std::size_t last = end;  // where the merged stretch ends
  while (first != begin()) {
    const_iterator previous = first;
    --previous;
    if (previous->second < start) break;
    if (merged == 0) last = std::max(end, previous->second);
    first = previous;
    ++merged;
  }
  if (merged == 0) return insert(after, {start, end});
  const std::size_t block = first.block;
  const std::size_t slot = slotOf(first);
  Stretch& grown = blocks[block]->items[slot];
  grown = {std::min(start, grown.first), last};
  if (slot == 0) heads[block] = grown.first;
  if (merged > 1) eraseAfter(block, slot, merged - 1);
  return at(block, slot);
}

}  // namespace sweep
