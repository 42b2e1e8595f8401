// TokenStore: where every token of a name the sweep holds stands in the
// live text, with the name's id, found once by the first count. A cut takes
// the tokens of its window out of the store, which says whose counts go
// down, without reading or hashing their bytes again; only the window as
// the cut leaves it is scanned, and its tokens put back. A cut removes
// thousands of bytes at times, and its window is mostly the cut.
//
// The store holds every token of every name that is counted: a name that a
// seam forms first has tokens elsewhere that no one stored, and has none
// here until it is counted (LateNames). Where its counting gives no places
// (the word counts), the sweep drops the store and counts each window's
// bytes as they are; so it does for a text of more than kMostNames names,
// whose ids do not fit a token's word.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "deadsweep/room_at_front.h"

namespace sweep {

struct TokenStore {
  // Small blocks: a cut takes tokens out of one and puts a few back, which
  // moves the tokens on the shorter side of that block.
  static constexpr unsigned kBlockBits = 10;
  static constexpr std::size_t kBlockMask = (std::size_t{1} << kBlockBits) - 1;
  // A token is one word: its name's id above its offset in the block. A
  // file of single-letter var statements has a token every four bytes.
  using Token = std::uint32_t;
  static constexpr std::size_t kMostNames = std::size_t{1} << (32 - kBlockBits);
  static Token tokenOf(std::size_t position, std::uint32_t id) {
    return (id << kBlockBits) | static_cast<Token>(position & kBlockMask);
  }
  static std::uint32_t offsetOf(Token t) { return t & kBlockMask; }
  static std::uint32_t idOf(Token t) { return t >> kBlockBits; }
  using Block = RoomAtFront<Token>;
  std::vector<Block> blocks;

  TokenStore() = default;
  // For positions below `textSize` and ids below kMostNames.
  explicit TokenStore(std::size_t textSize) : blocks((textSize >> kBlockBits) + 1) {}

  static std::size_t blockOf(std::size_t position) { return position >> kBlockBits; }
  bool kept() const { return !blocks.empty(); }
  // Gives the store up, with its room.
  void drop() { std::vector<Block>().swap(blocks); }

  // Enters tokens in order of position while a stretch of the text is first
  // counted; each block is given its tokens at once, with no room to spare.
  // Two appenders may fill two stretches at once, one after the other in
  // the text: the later one holds back the tokens of its first block, which
  // the earlier one may fill too, until both are done (putHeldBack).
  struct Appender {
    TokenStore& store;
    bool holdFirstBlock;
    std::size_t block = SIZE_MAX;
    std::vector<Token> pending;
    std::vector<Token> heldBack;
    std::size_t heldBlock = SIZE_MAX;

    explicit Appender(TokenStore& into, bool holdFirst = false) : store(into), holdFirstBlock(holdFirst) {}
    void add(std::size_t position, std::uint32_t id) {
      const std::size_t b = blockOf(position);
      if (b != block) {
        finish();
        block = b;
      }
      pending.push_back(tokenOf(position, id));
    }
    // Ends the appending; the tokens held back are not put in yet.
    void finish() {
      if (pending.empty()) return;
      if (holdFirstBlock && heldBlock == SIZE_MAX) {
        heldBlock = block;
        heldBack.swap(pending);
        pending.clear();
        return;
      }
      store.blocks[block].append(pending.begin(), pending.end());
      pending.clear();
    }
    // Puts in the held-back tokens, once the earlier appender is done.
    void putHeldBack() {
      if (heldBlock == SIZE_MAX) return;
      store.blocks[heldBlock].append(heldBack.begin(), heldBack.end());
      std::vector<Token>().swap(heldBack);
      heldBlock = SIZE_MAX;
    }
  };

  // Calls f(id) for the tokens that start in [from, to), in order, then
  // drops them. A cut of a short declaration lies in one block.
  template <class F>
  void eraseRange(std::size_t from, std::size_t to, F&& f) {
    if (from >= to) return;
    const std::size_t firstBlock = blockOf(from);
    const std::size_t lastBlock = std::min(blockOf(to - 1), blocks.size() - 1);
    if (firstBlock == lastBlock) {
      eraseInBlock(blocks[firstBlock], static_cast<std::uint32_t>(from & kBlockMask),
                   static_cast<std::uint32_t>(((to - 1) & kBlockMask) + 1), f);
      return;
    }
    for (std::size_t b = firstBlock; b <= lastBlock; ++b) {
      const std::size_t base = b << kBlockBits;
      const auto low = static_cast<std::uint32_t>(std::max(from, base) - base);
      const auto high = static_cast<std::uint32_t>(std::min(to, base + kBlockMask + 1) - base);
      eraseInBlock(blocks[b], low, high, f);
    }
  }

  // Where the first token in [from, to) that is not of `id` starts, or `to`
  // where every one is.
  std::size_t firstNotOf(std::size_t from, std::size_t to, std::uint32_t id) const {
    const std::size_t firstBlock = blockOf(from);
    for (std::size_t b = firstBlock; b < blocks.size() && (b << kBlockBits) < to; ++b) {
      const Block& block = blocks[b];
      auto it = block.begin();
      if (b == firstBlock) {
        it = std::lower_bound(it, block.end(), static_cast<std::uint32_t>(from & kBlockMask),
                              [](Token t, std::uint32_t o) { return offsetOf(t) < o; });
      }
      for (; it != block.end(); ++it) {
        const std::size_t p = (b << kBlockBits) + offsetOf(*it);
        if (p >= to) return to;
        if (idOf(*it) != id) return p;
      }
    }
    return to;
  }

  // Enters a token at a position that holds none.
  void insert(std::size_t position, std::uint32_t id) {
    Block& block = blocks[blockOf(position)];
    const Token t = tokenOf(position, id);
    if (block.empty() || offsetOf(block.slots.back()) < offsetOf(t)) {
      block.slots.push_back(t);
    } else {
      block.insert(lowerBound(block, offsetOf(t)), t);
    }
  }

  // Every token held, as (position, id), in order: for the tests.
  std::vector<std::pair<std::size_t, std::uint32_t>> all() const {
    std::vector<std::pair<std::size_t, std::uint32_t>> out;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      for (const Token t : blocks[b]) out.emplace_back((b << kBlockBits) + offsetOf(t), idOf(t));
    }
    return out;
  }

 private:
  // The tokens of `block` at offsets in [low, high); in the caller, where
  // the quiet cut's few tokens cost less than a call.
  template <class F>
  [[gnu::always_inline]] static void eraseInBlock(Block& block, std::uint32_t low, std::uint32_t high, F& f) {
    if (block.empty()) return;
    const auto first = lowerBound(block, low);
    auto last = first;
    for (; last != block.end() && offsetOf(*last) < high; ++last) f(idOf(*last));
    block.erase(first, last);
  }
  // At either end without a search: the walks cut mostly at the front of
  // what is left of a block, or, going backwards, at its back, where the
  // cut's own few tokens are the last ones.
  static Block::iterator lowerBound(Block& block, std::uint32_t offset) {
    if (block.empty() || offsetOf(block[0]) >= offset) return block.begin();
    auto it = block.end();
    for (int step = 0; step < kSteps; ++step) {
      if (offsetOf(*(it - 1)) < offset) return it;
      --it;  // not the first: that one is below `offset`
    }
    return std::lower_bound(block.begin() + 1, it, offset,
                            [](Token t, std::uint32_t o) { return offsetOf(t) < o; });
  }
  static constexpr int kSteps = 8;  // tokens are 4 bytes: 8 of them stand in half a cache line
};

}  // namespace sweep
