// ChunkedVector: a sequence that grows by whole chunks of 4096 elements that
// never move. A table of a hundred thousand entries, grown by doubling, would
// copy itself a dozen times into fresh memory that the system must first
// clear; chunks are cleared once, and references to elements stay valid.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace sweep {

template <class T>
struct ChunkedVector {
  static constexpr std::size_t kChunkBits = 12;
  static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;

  std::vector<std::unique_ptr<T[]>> chunks;
  std::size_t count = 0;

  std::size_t size() const { return count; }
  T& operator[](std::size_t i) { return chunks[i >> kChunkBits][i & (kChunk - 1)]; }
  const T& operator[](std::size_t i) const { return chunks[i >> kChunkBits][i & (kChunk - 1)]; }
  // Appends a value-initialised element.
  T& emplace_back() {
    if ((count & (kChunk - 1)) == 0) chunks.push_back(std::make_unique<T[]>(kChunk));
    return (*this)[count++];
  }
};

}  // namespace sweep
