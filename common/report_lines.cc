// ReportLines: appending into chunks of fixed room.
#include "common/report_lines.h"

#include <algorithm>
#include <cstring>

namespace sweep {

char* ReportLines::room(std::size_t n) {
  if (chunks.empty() || chunks.back().room - chunks.back().used < n) {
    const std::size_t step = chunks.empty() ? kFirstChunk : std::min(kChunk, 2 * chunks.back().room);
    const std::size_t room = std::max(step, n);
    chunks.push_back({spare != nullptr ? TextBuffer(room, *spare) : TextBuffer(room), 0, room});
  }
  return chunks.back().bytes.data() + chunks.back().used;
}

ReportLines& ReportLines::append(std::string_view bytes) {
  if (bytes.empty()) return *this;
  std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
  took(bytes.size());
  return *this;
}

std::string ReportLines::str() const {
  std::size_t size = 0;
  for (const Chunk& chunk : chunks) size += chunk.size();
  std::string whole;
  whole.reserve(size);
  for (const Chunk& chunk : chunks) whole += std::string_view(chunk);
  return whole;
}

}  // namespace sweep
