// The candidates of a piece of text collected in a vector, and where a text
// can be split for counting its tokens in parts.
#include "deadsweep/text_scan.h"

namespace sweep {

std::vector<Candidate> findCandidates(std::string_view text, std::string_view prefix) {
  std::vector<Candidate> found;
  forEachCandidate(text, prefix, [&](const Candidate& c) { found.push_back(c); });
  return found;
}

std::size_t tokenBoundaryFrom(std::string_view text, std::size_t near) {
  std::size_t at = near;
  while (at < text.size() &&
         (static_cast<unsigned char>(text[at]) >= 0x80 || isNameByte(static_cast<unsigned char>(text[at])))) {
    ++at;
  }
  return at < text.size() ? at : text.size();
}

}  // namespace sweep
