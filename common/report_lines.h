// ReportLines: the report lines of a run, held until the run ends. They are
// kept in chunks that never move: a sweep of millions of cuts reports tens
// of megabytes, and one string that doubles would hold up to three times
// that while it copies itself. A line repeated many times in a row (one
// statement cut millions of times over) is held once with its count, and
// made into its copies only as it goes out, a buffer's worth at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/spare_pages.h"
#include "common/text_buffer.h"

namespace sweep {

struct ReportLines {
  // A chunk's room: the first kFirstChunk, each next one twice the one
  // before up to kChunk, so that the few lines of a small file take no
  // megabyte; a longer piece gets a chunk of its own size.
  static constexpr std::size_t kFirstChunk = std::size_t{4} << 10;
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  // Bytes of fixed room, of which the first `used` are report, `times` times
  // in a row; made with no bytes written, as the lines are written into them
  // once. A chunk that stands more than once holds its bytes only, and takes
  // nothing after them.
  struct Chunk {
    TextBuffer bytes;
    std::size_t used = 0;
    std::size_t room = 0;
    std::size_t times = 1;
    const char* data() const { return bytes.data(); }
    std::size_t size() const { return used; }
    bool empty() const { return used == 0 || times == 0; }
    operator std::string_view() const { return {bytes.data(), used}; }
  };
  std::vector<Chunk> chunks;
  // Where new chunks take their pages first, while set: the tables of the
  // passes that are done, whose pages are the process's already.
  SparePages* spare = nullptr;

  ReportLines& append(std::string_view bytes);
  // `bytes` (a line or a few) `times` times in a row, held once; right after
  // the same bytes held so, only their count grows.
  ReportLines& appendRepeated(std::string_view bytes, std::size_t times);
  // Room for `n` bytes after the report so far, for a writer that makes its
  // lines in place; took(k) then keeps the first k of them. The room stays
  // where it is until the next call of either.
  char* room(std::size_t n);
  void took(std::size_t k) { chunks.back().used += k; }
  bool empty() const {
    for (const Chunk& chunk : chunks) {
      if (!chunk.empty()) return false;
    }
    return true;
  }

  // Bytes of a repeated chunk's copies made at once as it goes out.
  static constexpr std::size_t kCopiesAtOnce = std::size_t{256} << 10;

  // Calls f(piece) for the report's bytes in order, in pieces, the copies of
  // a repeated chunk made into one buffer that is used again; stops where f
  // returns false.
  template <class F>
  void forEachPiece(F&& f) const {
    std::string copies;
    for (const Chunk& chunk : chunks) {
      if (chunk.empty()) continue;
      if (chunk.times == 1) {
        if (!f(std::string_view(chunk))) return;
        continue;
      }
      const std::size_t perBuffer = std::max<std::size_t>(1, kCopiesAtOnce / chunk.used);
      const std::size_t made = std::min(perBuffer, chunk.times);
      copies.resize(made * chunk.used);
      for (std::size_t k = 0; k < made; ++k)
        std::memcpy(copies.data() + k * chunk.used, chunk.data(), chunk.used);
      for (std::size_t left = chunk.times; left > 0;) {
        const std::size_t now = std::min(left, made);
        if (!f(std::string_view(copies).substr(0, now * chunk.used))) return;
        left -= now;
      }
    }
  }
  // The whole report in one string, for comparisons.
  std::string str() const;

 private:
  std::size_t lastRoom = 0;  // of the last chunk made for lines in place
};

}  // namespace sweep
