// The candidates of a piece of text collected in a vector.
#include "deadsweep/text_scan.h"

namespace sweep {

std::vector<Candidate> findCandidates(std::string_view text, std::string_view prefix) {
  std::vector<Candidate> found;
  forEachCandidate(text, prefix, [&](const Candidate& c) { found.push_back(c); });
  return found;
}

}  // namespace sweep
