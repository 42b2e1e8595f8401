// ReportLines: appending into chunks of fixed room.
#include "common/report_lines.h"

#include <algorithm>
#include <cstring>

namespace sweep {

// Text gathers in the last chunk through room and took, which append uses too, while runs of equal
// bytes become counted chunks that str expands through forEachPiece.
char* ReportLines::room(std::size_t n) {
  if (chunks.empty() || chunks.back().room - chunks.back().used < n) {
    const std::size_t step = lastRoom == 0 ? kFirstChunk : std::min(kChunk, 2 * lastRoom);
    // A first piece of 10,000 bytes gets exactly that room, and the next chunk then starts from
    // 20,000.
    const std::size_t room = std::max(step, n);
    chunks.push_back({spare != nullptr ? TextBuffer(room, *spare) : TextBuffer(room), 0, room});
    lastRoom = room;
  }
  return chunks.back().bytes.data() + chunks.back().used;
}

ReportLines& ReportLines::append(std::string_view bytes) {
  if (bytes.empty()) return *this;
  std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
  took(bytes.size());
  return *this;
}

ReportLines& ReportLines::appendRepeated(std::string_view bytes, std::size_t times) {
  if (bytes.empty() || times == 0) return *this;
  if (!chunks.empty()) {
    Chunk& last = chunks.back();
    // Bytes held once are not counted up: a line added once, then five times, makes two chunks.
    if (last.times > 1 && std::string_view(last) == bytes) {
      last.times += times;
      return *this;
    }
  }
  if (times == 1) return append(bytes);
  // Room of exactly its size: nothing is made in place after it.
  Chunk chunk{TextBuffer(bytes.size()), bytes.size(), bytes.size(), times};
  std::memcpy(chunk.bytes.data(), bytes.data(), bytes.size());
  // This chunk is full, so asking room for a byte or more opens another; lastRoom stays as it was,
  // so short repeated lines don't shrink later chunks.
  chunks.push_back(std::move(chunk));
  return *this;
}

std::string ReportLines::str() const {
  std::size_t size = 0;
  for (const Chunk& chunk : chunks) size += chunk.size() * chunk.times;
  std::string whole;
  whole.reserve(size);
  forEachPiece([&](std::string_view piece) {
    whole += piece;
    return true;
  });
  return whole;
}

}  // namespace sweep
