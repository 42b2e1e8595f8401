// The candidates of a piece of text collected in a vector, and where a text
// can be split for counting its tokens in parts.
#include "deadsweep/text_scan.h"

#include <algorithm>

namespace sweep {

std::vector<Candidate> findCandidates(std::string_view text, std::string_view prefix) {
  std::vector<Candidate> found;
  findCandidates(text, prefix, found);
  return found;
}

void findCandidates(std::string_view text, std::string_view prefix, std::vector<Candidate>& found) {
  found.clear();
  forEachCandidate(text, prefix, [&](const Candidate& c) { found.push_back(c); });
}

std::size_t tokenBoundaryNear(std::string_view text, std::size_t near, std::size_t reach) {
  const auto bounds = [&](std::size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    return b < 0x80 && !isNameByte(b);
  };
  for (std::size_t at = near; at < text.size() && at - near <= reach; ++at) {
    if (bounds(at)) return at;
  }
  for (std::size_t at = std::min(near, text.size()); at > 0 && near - at < reach;) {
    if (bounds(--at)) return at;
  }
  return std::string_view::npos;
}

}  // namespace sweep
