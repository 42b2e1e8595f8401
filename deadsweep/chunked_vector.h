// ChunkedVector: a sequence in chunks that never move, each twice the size
// of the one before. A table of a hundred thousand entries, grown by
// doubling, would copy itself a dozen times into fresh memory that the
// system must first clear; chunks are cleared once (the large ones in whole
// huge pages), elements are made where they stay, and references to them
// stay valid.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "common/huge_pages.h"
#include "common/spare_pages.h"

namespace sweep {

template <class T>
struct ChunkedVector {
  // Chunk 0 holds kFirst elements, chunk k > 0 holds kFirst << (k - 1),
  // from index kFirst << (k - 1) on.
  static constexpr std::size_t kFirst = 1024;

  std::vector<ZeroedMemory> chunks;
  std::size_t count = 0;
  std::size_t gone = 0;  // elements from the front whose chunks were given back

  ChunkedVector() = default;
  ChunkedVector(const ChunkedVector&) = delete;
  ChunkedVector& operator=(const ChunkedVector&) = delete;
  ~ChunkedVector() { endAll(); }

  std::size_t size() const { return count; }
  T& operator[](std::size_t i) { return at(chunks, i); }
  const T& operator[](std::size_t i) const { return at(chunks, i); }
  // Appends a value-initialised element.
  T& emplace_back() {
    if (count == capacity()) addChunk();
    T* const slot = &(*this)[count];
    ::new (static_cast<void*>(slot)) T();
    ++count;
    return *slot;
  }
  // Maps the chunks for `n` elements in all, which cost address space only
  // until their pages are touched, so that their memory is known ahead.
  void reserve(std::size_t n) {
    while (capacity() < n) addChunk();
  }
  // Ends every element and hands the chunks' pages on to `spare`, empty.
  void giveTo(SparePages& spare) {
    endAll();
    for (ZeroedMemory& chunk : chunks) spare.add(std::move(chunk));
    chunks.clear();
  }
  // Ends every element and gives the chunks' pages back, empty.
  void release() {
    endAll();
    chunks.clear();
  }
  // Ends the elements of every chunk that holds only elements below `n`,
  // which are not asked for again, and gives those chunks' pages back: for
  // a table read front to back once as it is moved into another, so that
  // the two are not both held whole. The size stays.
  void giveBackBelow(std::size_t n) {
    n = std::min(n, count);
    for (std::size_t k = chunkOf(gone); k < chunks.size() && chunkStart(k + 1) <= n; ++k) {
      for (std::size_t i = gone; i < chunkStart(k + 1); ++i) (*this)[i].~T();
      gone = chunkStart(k + 1);
      chunks[k] = ZeroedMemory();
    }
  }
  // The index of chunk k's first element.
  static std::size_t chunkStart(std::size_t k) { return k == 0 ? 0 : kFirst << (k - 1); }

 private:
  void endAll() {
    for (std::size_t i = gone; i < count; ++i) (*this)[i].~T();
    count = 0;
    gone = 0;
  }
  static std::size_t chunkOf(std::size_t i) { return static_cast<std::size_t>(std::bit_width(i / kFirst)); }
  std::size_t capacity() const { return chunks.empty() ? 0 : kFirst << (chunks.size() - 1); }
  void addChunk() {
    const std::size_t elements = chunks.empty() ? kFirst : capacity();
    chunks.emplace_back(elements * sizeof(T));
  }
  template <class Chunks>
  static auto& at(Chunks& chunks, std::size_t i) {
    const std::size_t k = chunkOf(i);
    return static_cast<T*>(chunks[k].data)[i - chunkStart(k)];
  }
};

}  // namespace sweep
