// DeadStretches: the stretches a sweep has cut out of its text, [start, end)
// each, disjoint, never adjacent and in order, kept flat: in blocks of up to
// 64 stretches side by side, with the start of each block's first stretch in
// an index of their own. A stretch costs 16 bytes (a tree's node cost 48), a
// step to the next or the one before is a pointer's step, and a look-up is a
// search of the index and then of one block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace sweep {

struct DeadStretches {
  using Stretch = std::pair<std::size_t, std::size_t>;  // start, end
  static constexpr std::uint32_t kBlock = 64;
  struct Block {
    std::uint32_t count = 0;  // never 0 in a block that is kept
    std::array<Stretch, kBlock> items;
  };

  // A stretch, or the end: where it stands and the bounds of its block, so
  // that stepping within a block reads nothing else.
  struct const_iterator {
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Stretch;
    using difference_type = std::ptrdiff_t;
    using pointer = const Stretch*;
    using reference = const Stretch&;

    const DeadStretches* owner = nullptr;
    const Stretch* at = nullptr;  // null at the end
    const Stretch* first = nullptr;
    const Stretch* last = nullptr;  // one past the block's last stretch
    std::size_t block = 0;

    reference operator*() const { return *at; }
    pointer operator->() const { return at; }
    const_iterator& operator++() {
      if (++at == last) *this = owner->blockFront(block + 1);
      return *this;
    }
    const_iterator& operator--() {
      if (at == nullptr) {
        *this = owner->blockBack(owner->blocks.size() - 1);
      } else if (at == first) {
        *this = owner->blockBack(block - 1);
      } else {
        --at;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    const_iterator operator--(int) {
      const_iterator was = *this;
      --*this;
      return was;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at == b.at; }
  };

  DeadStretches() = default;
  // Iterators point at their owner: a copy would hand out its original's.
  DeadStretches(const DeadStretches&) = delete;
  DeadStretches& operator=(const DeadStretches&) = delete;

  bool empty() const { return blocks.empty(); }
  std::size_t size() const { return stretches; }
  const_iterator begin() const { return blockFront(0); }
  const_iterator end() const { return const_iterator{this, nullptr, nullptr, nullptr, blocks.size()}; }
  // The first stretch that starts after `at`.
  const_iterator upper_bound(std::size_t at) const;
  // Marks [start, end) dead, where `after` is upper_bound(end): the
  // stretches it touches or meets merge with it. Returns the stretch that
  // holds it; every other iterator is then stale.
  const_iterator cut(std::size_t start, std::size_t end, const_iterator after) {
    // Most cuts grow the stretch right before `after` forwards, from within
    // it (none before it then reaches them, since it would meet that one),
    // or backwards, from before it where the one before that stays apart.
    if (!blocks.empty() && after.at != blocks.front()->items.data()) {
      const_iterator previous = after;
      --previous;
      // The stretch itself, which only an iterator of this owner points at.
      auto& grown = const_cast<Stretch&>(*previous);
      if (grown.second >= start) {
        if (grown.first <= start) {
          if (grown.second < end) grown.second = end;
          return previous;
        }
        if (previous.at == previous.first
                ? previous.block == 0 ||
                      blocks[previous.block - 1]->items[blocks[previous.block - 1]->count - 1].second < start
                : previous.at[-1].second < start) {
          grown.first = start;
          if (grown.second < end) grown.second = end;
          if (previous.at == previous.first) heads[previous.block] = start;
          return previous;
        }
      }
    }
    return cutAcross(start, end, after);
  }
  const_iterator cut(std::size_t start, std::size_t end) { return cut(start, end, upper_bound(end)); }
  // The stretch before `it` (the last one where `it` is the end), or null
  // where there is none: with no iterator made, as a cut asks at every
  // step of a walk.
  const Stretch* previousOf(const const_iterator& it) const {
    if (it.at != nullptr && it.at != it.first) return it.at - 1;
    const std::size_t block = it.at == nullptr ? blocks.size() : it.block;
    if (block == 0) return nullptr;
    const Block& b = *blocks[block - 1];
    return &b.items[b.count - 1];
  }
  // The cut of a walk that goes backwards, right up to the stretch `it` it
  // cut before (or into it, not past it): where the stretch before `it`
  // ends before `start`, `it` grows to start there, and where that one
  // starts is returned (0 where there is none), with no iterator made; else
  // nothing is changed and SIZE_MAX returned.
  std::size_t growFront(const const_iterator& it, std::size_t start) {
    const Stretch* const previous = previousOf(it);
    if (previous != nullptr && previous->second >= start) return SIZE_MAX;
    // The stretch itself, which only an iterator of this owner points at.
    const_cast<Stretch*>(it.at)->first = start;
    if (it.at == it.first) heads[it.block] = start;
    return previous != nullptr ? previous->first : 0;
  }
  // The cut of a walk that goes forwards, after every stretch: where the
  // last stretch holds or meets `start`, it grows to hold [start, end), and
  // the start of the stretch is returned, with no iterator made; else
  // nothing is changed and SIZE_MAX returned.
  std::size_t growLast(std::size_t start, std::size_t end) {
    if (blocks.empty()) return SIZE_MAX;
    Block& b = *blocks.back();
    Stretch& last = b.items[b.count - 1];
    if (last.first > start || last.second < start) return SIZE_MAX;
    if (last.second < end) last.second = end;
    return last.first;
  }

 private:
  std::vector<std::unique_ptr<Block>> blocks;
  std::vector<std::size_t> heads;  // blocks[i]->items[0].first
  std::size_t stretches = 0;

  const_iterator at(std::size_t block, std::size_t slot) const {
    const Block& b = *blocks[block];
    return const_iterator{this, b.items.data() + slot, b.items.data(), b.items.data() + b.count, block};
  }
  const_iterator blockFront(std::size_t block) const { return block < blocks.size() ? at(block, 0) : end(); }
  const_iterator blockBack(std::size_t block) const { return at(block, blocks[block]->count - 1); }
  std::size_t slotOf(const const_iterator& it) const { return static_cast<std::size_t>(it.at - it.first); }
  const_iterator insert(const_iterator where, Stretch stretch);
  // A cut that does not just grow the stretch before `after`.
  const_iterator cutAcross(std::size_t start, std::size_t end, const_iterator after);
  // Takes out the `n` stretches that follow (block, slot).
  void eraseAfter(std::size_t block, std::size_t slot, std::size_t n);
  void addBlock(std::size_t block);  // an empty block, put in at `block`
};

}  // namespace sweep
