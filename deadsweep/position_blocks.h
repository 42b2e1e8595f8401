// PositionBlocks: things that stand at positions of a text (a sweep's
// candidates), kept in order in one small vector per 1 KiB of text. A cut
// takes out and puts back the few that stand near its seam, so a change
// moves a few entries of one block, and a look-up by position is a short
// search in one block; nothing is allocated per entry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "deadsweep/room_at_front.h"

namespace sweep {

template <class State>
struct PositionBlocks {
  // A block of `var a=1;` statements holds a candidate every 8 bytes, and a
  // cut at its front moves all the others: at 1 KiB that is a kilobyte and a
  // half of 12-byte entries, at 4 KiB it was a quarter of each cut's time.
  static constexpr unsigned kBlockBits = 10;
  // An entry keeps the low 32 bits of its position: a block never straddles
  // a multiple of 4 GiB, so its number gives the rest, and an entry of 8
  // bytes of state takes 12 bytes instead of 16.
  struct Stored {
    std::uint32_t low;
    State state;
  };
  // An entry as it is handed out, with its whole position.
  struct Entry {
    std::size_t position;
    State state;
  };
  // One block's entries in order.
  using Block = RoomAtFront<Stored>;
  std::vector<Block> blocks;

  // For positions below `textSize`.
  explicit PositionBlocks(std::size_t textSize) : blocks((textSize >> kBlockBits) + 1) {}

  // How many entries are held (appended ones included): a text of functions
  // only holds no var candidate, and a cut then looks at no block of them.
  std::size_t size() const { return held; }

  static std::size_t blockOf(std::size_t position) { return position >> kBlockBits; }
  // The position of an entry of block `block`.
  static std::size_t positionOf(std::size_t block, const Stored& s) {
    constexpr std::size_t kHigh = ~std::size_t{0xFFFFFFFF};
    return ((block << kBlockBits) & kHigh) | s.low;
  }

  // The state of the entry at `position`, or null. A walk asks mostly for
  // the first entry that is left of a block.
  State* find(std::size_t position) {
    Block& block = blocks[blockOf(position)];
    if (block.empty()) return nullptr;
    if (block[0].low == lowOf(position)) return &block[0].state;
    const auto it = lowerBound(block, position);
    return it != block.end() && it->low == lowOf(position) ? &it->state : nullptr;
  }

  // Puts an entry at a position that holds none; at either end of its block
  // in constant time.
  void insert(std::size_t position, const State& state) {
    Block& block = blocks[blockOf(position)];
    const Stored s{lowOf(position), state};
    ++held;
    if (block.empty() || block.slots.back().low < s.low) {
      block.slots.push_back(s);
    } else if (block.head > 0 && s.low < block[0].low) {
      block.pushFront(s);
    } else {
      block.insert(lowerBound(block, position), s);
    }
  }

  // Puts in an entry while a text is first scanned, after every entry put
  // in so far: a block is given all its entries at once, and no room to
  // spare, when the scan has passed it. finishAppending() ends that; no
  // look-up may come before it.
  void append(std::size_t position, const State& state) {
    if (!pending.empty() && pendingBlock != blockOf(position)) finishAppending();
    pendingBlock = blockOf(position);
    pending.push_back({lowOf(position), state});
    ++held;
  }
  void finishAppending() {
    if (pending.empty()) return;
    std::vector<Stored>& slots = blocks[pendingBlock].slots;
    slots.reserve(slots.size() + pending.size());
    slots.insert(slots.end(), pending.begin(), pending.end());
    pending.clear();
  }

  // Calls f(entry) for the entries in [from, to), in order, then drops them.
  // A cut of a short declaration lies in one block.
  template <class F>
  void eraseRange(std::size_t from, std::size_t to, F&& f) {
    if (from >= to || held == 0) return;
    const std::size_t firstBlock = blockOf(from);
    const std::size_t lastBlock = std::min(blockOf(to - 1), blocks.size() - 1);
    if (firstBlock == lastBlock) {
      eraseInBlock(firstBlock, from, to, f);
      return;
    }
    for (std::size_t b = firstBlock; b <= lastBlock; ++b)
      eraseInBlock(b, std::max(from, b << kBlockBits), to, f);
  }

  // Calls f(entry) for the entries from `position` on, in order, looking
  // at no block that starts at or past `wantedBefore`; f gives the new such
  // bound (0 ends the walk). Entries are read in place, with no search past
  // the first block.
  template <class F>
  void forEachFrom(std::size_t position, std::size_t wantedBefore, F&& f) {
    const std::size_t firstBlock = blockOf(position);
    for (std::size_t b = firstBlock; b < blocks.size() && (b << kBlockBits) < wantedBefore; ++b) {
      Block& block = blocks[b];
      for (auto it = b == firstBlock ? lowerBound(block, position) : block.begin(); it != block.end(); ++it) {
        wantedBefore = f(Entry{positionOf(b, *it), it->state});
        if (wantedBefore == 0) return;
      }
    }
  }
  // Where the first entry in [from, to) stands, or `to` where there is none.
  std::size_t firstIn(std::size_t from, std::size_t to) {
    std::size_t found = to;
    if (held == 0 || from >= to) return to;
    forEachFrom(from, to, [&](const Entry& e) {
      found = std::min(e.position, to);
      return std::size_t{0};
    });
    return found;
  }

  // Moves in the entries of `taken` from block `fromBlock` on, all of which
  // stand after every entry held here (a part of the text counted on its
  // own): blocks whole, and the one where the two meet joined.
  void takeFrom(PositionBlocks& taken, std::size_t fromBlock) {
    for (std::size_t b = fromBlock; b < taken.blocks.size(); ++b) {
      Block& to = blocks[b];
      Block& moved = taken.blocks[b];
      if (moved.empty()) continue;
      held += moved.size();
      taken.held -= moved.size();
      if (to.empty()) {
        std::swap(to, moved);
      } else {
        to.append(moved.begin(), moved.end());
        moved = Block();
      }
    }
  }

 private:
  std::vector<Stored> pending;  // appended, for block `pendingBlock`
  std::size_t pendingBlock = 0;
  std::size_t held = 0;

  static std::uint32_t lowOf(std::size_t position) { return static_cast<std::uint32_t>(position); }
  // The entries of block `b` in [from, to), where `from` lies in it; in the
  // caller, where a cut's one or two entries cost less than a call.
  template <class F>
  [[gnu::always_inline]] void eraseInBlock(std::size_t b, std::size_t from, std::size_t to, F& f) {
    Block& block = blocks[b];
    if (block.empty()) return;
    const auto first = lowerBound(block, from);
    auto last = first;
    for (; last != block.end() && positionOf(b, *last) < to; ++last)
      f(Entry{positionOf(b, *last), last->state});
    held -= static_cast<std::size_t>(last - first);
    block.erase(first, last);
  }
  // The first entry of `block` at or after `position`, which lies in it.
  // The walks cut mostly at the front of what is left of a block, or, going
  // backwards, at its back, where the cut's own few entries are the last:
  // those are answered by a step or two from that end without a search,
  // whose branches a dense sweep's cuts cannot predict.
  static typename Block::iterator lowerBound(Block& block, std::size_t position) {
    const std::uint32_t low = lowOf(position);
    if (block.empty() || block[0].low >= low) return block.begin();
    auto it = block.end();
    for (int step = 0; step < kSteps; ++step) {
      if ((it - 1)->low < low) return it;
      --it;  // not the first: that one is below `low`
    }
    return std::lower_bound(block.begin() + 1, it, low,
                            [](const Stored& s, std::uint32_t l) { return s.low < l; });
  }
  static constexpr int kSteps = 4;
};

}  // namespace sweep
