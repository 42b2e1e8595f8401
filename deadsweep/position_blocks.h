// PositionBlocks: things that stand at positions of a text (a sweep's
// candidates), kept in order in one small vector per 1 KiB of text. A cut
// takes out and puts back the few that stand near its seam, so a change
// moves a few entries of one block, and a look-up by position is a short
// search in one block; nothing is allocated per entry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace sweep {

template <class State>
struct PositionBlocks {
  // A block of `var a=1;` statements holds a candidate every 8 bytes, and a
  // cut at its front moves all the others: at 1 KiB that is two kilobytes
  // of 16-byte entries, at 4 KiB it was a quarter of each cut's time.
  static constexpr unsigned kBlockBits = 10;
  struct Entry {
    std::size_t position;
    State state;
  };
  std::vector<std::vector<Entry>> blocks;

  // For positions below `textSize`.
  explicit PositionBlocks(std::size_t textSize) : blocks((textSize >> kBlockBits) + 1) {}

  static std::size_t blockOf(std::size_t position) { return position >> kBlockBits; }

  Entry* find(std::size_t position) {
    std::vector<Entry>& block = blocks[blockOf(position)];
    const auto it = lowerBound(block, position);
    return it != block.end() && it->position == position ? &*it : nullptr;
  }

  // Puts an entry at a position that holds none; at the end of its block
  // (where they all go while a text is first scanned) in constant time.
  void insert(std::size_t position, const State& state) {
    std::vector<Entry>& block = blocks[blockOf(position)];
    if (block.empty() || block.back().position < position) {
      block.push_back({position, state});
    } else {
      block.insert(lowerBound(block, position), Entry{position, state});
    }
  }

  // Puts in an entry while a text is first scanned, after every entry put
  // in so far: a block is given all its entries at once, and no room to
  // spare, when the scan has passed it. finishAppending() ends that; no
  // look-up may come before it.
  void append(std::size_t position, const State& state) {
    if (!pending.empty() && blockOf(pending.front().position) != blockOf(position)) finishAppending();
    pending.push_back({position, state});
  }
  void finishAppending() {
    if (pending.empty()) return;
    std::vector<Entry>& block = blocks[blockOf(pending.front().position)];
    block.reserve(block.size() + pending.size());
    block.insert(block.end(), pending.begin(), pending.end());
    pending.clear();
  }

  // Calls f(entry) for the entries in [from, to), in order, then drops them.
  template <class F>
  void eraseRange(std::size_t from, std::size_t to, F&& f) {
    if (from >= to) return;
    for (std::size_t b = blockOf(from); b <= blockOf(to - 1) && b < blocks.size(); ++b) {
      std::vector<Entry>& block = blocks[b];
      const auto first = lowerBound(block, from);
      auto last = first;
      for (; last != block.end() && last->position < to; ++last) f(*last);
      block.erase(first, last);
    }
  }

 private:
  std::vector<Entry> pending;  // appended, for the block of the first of them

  static typename std::vector<Entry>::iterator lowerBound(std::vector<Entry>& block, std::size_t position) {
    return std::lower_bound(block.begin(), block.end(), position,
                            [](const Entry& e, std::size_t p) { return e.position < p; });
  }
};

}  // namespace sweep
