// ReportLines: the report lines of a run, held until the run ends. They are
// kept in chunks that never move: a sweep of millions of cuts reports tens
// of megabytes, and one string that doubles would hold up to three times
// that while it copies itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sweep {

struct ReportLines {
  // A chunk's room; a longer piece gets a chunk of its own size.
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  std::vector<std::string> chunks;

  ReportLines& append(std::string_view bytes);
  bool empty() const { return chunks.empty(); }
  // The whole report in one string, for comparisons.
  std::string str() const;
};

}  // namespace sweep
