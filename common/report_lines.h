// ReportLines: the report lines of a run, held until the run ends. They are
// kept in chunks that never move: a sweep of millions of cuts reports tens
// of megabytes, and one string that doubles would hold up to three times
// that while it copies itself.
#pragma once

#include <cstddef>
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

  // Bytes of fixed room, of which the first `used` are report; made with
  // no bytes written, as the lines are written into them once.
  struct Chunk {
    TextBuffer bytes;
    std::size_t used = 0;
    std::size_t room = 0;
    const char* data() const { return bytes.data(); }
    std::size_t size() const { return used; }
    bool empty() const { return used == 0; }
    operator std::string_view() const { return {bytes.data(), used}; }
  };
  std::vector<Chunk> chunks;
  // Where new chunks take their pages first, while set: the tables of the
  // passes that are done, whose pages are the process's already.
  SparePages* spare = nullptr;

  ReportLines& append(std::string_view bytes);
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
  // The whole report in one string, for comparisons.
  std::string str() const;
};

}  // namespace sweep
