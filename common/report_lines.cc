// ReportLines: appending into chunks of fixed room.
#include "common/report_lines.h"

#include <algorithm>

namespace sweep {

ReportLines& ReportLines::append(std::string_view bytes) {
  if (bytes.empty()) return *this;
  if (chunks.empty() || chunks.back().capacity() - chunks.back().size() < bytes.size()) {
    chunks.emplace_back().reserve(std::max(kChunk, bytes.size()));
  }
  chunks.back().append(bytes);
  return *this;
}

std::string ReportLines::str() const {
  std::size_t size = 0;
  for (const std::string& chunk : chunks) size += chunk.size();
  std::string whole;
  whole.reserve(size);
  for (const std::string& chunk : chunks) whole += chunk;
  return whole;
}

}  // namespace sweep
