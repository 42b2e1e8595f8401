// RoomAtFront: a small vector of entries in order, one block of a table by
// position (the candidates, the tokens), whose changes near its front move
// the entries before them and not the rest. The walks mostly cut at the
// front of what is left (a file of `var a=1;` loses its first statement at
// every cut), so the room an erase at the front leaves is kept, and an insert
// near the front takes it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace sweep {

template <class T>
struct RoomAtFront {
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;
  std::vector<T> slots;  // the entries are slots[head] on
  std::size_t head = 0;

  iterator begin() { return slots.begin() + static_cast<std::ptrdiff_t>(head); }
  iterator end() { return slots.end(); }
  const_iterator begin() const { return slots.begin() + static_cast<std::ptrdiff_t>(head); }
  const_iterator end() const { return slots.end(); }
  std::size_t size() const { return slots.size() - head; }
  bool empty() const { return head == slots.size(); }
  T& operator[](std::size_t i) { return slots[head + i]; }
  const T& operator[](std::size_t i) const { return slots[head + i]; }

  // Drops the entries of [first, last).
  void erase(iterator first, iterator last) {
    if (first == last) return;
    if (first == begin() && last == end()) {
      // A block wholly cut: its room goes too.
      std::vector<T>().swap(slots);
      head = 0;
      return;
    }
    if (first - begin() < end() - last) {
      std::move_backward(begin(), first, last);
      head += static_cast<std::size_t>(last - first);
    } else {
      slots.erase(first, last);
    }
  }
  // Puts `x` right before `at`.
  void insert(iterator at, const T& x) {
    if (head > 0 && at - begin() <= end() - at) {
      const iterator to = std::move(begin(), at, begin() - 1);
      *to = x;
      --head;
    } else {
      slots.insert(at, x);
    }
  }
  // Puts `x` first, where it is less than every entry.
  void pushFront(const T& x) {
    if (head > 0) {
      slots[--head] = x;
    } else {
      slots.insert(slots.begin(), x);
    }
  }
  // Appends the entries of [from, to), which come after every entry.
  template <class It>
  void append(It from, It to) {
    slots.reserve(slots.size() + static_cast<std::size_t>(to - from));
    slots.insert(slots.end(), from, to);
  }
};

}  // namespace sweep
