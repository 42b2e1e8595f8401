// The candidate scan: every place of the prefix followed by a name byte, and
// the greedy scan's resume rule for the declaration flag.
#include "deadsweep/text_scan.h"

namespace sweep {

std::vector<Candidate> findCandidates(std::string_view text, std::string_view prefix) {
  std::vector<Candidate> found;
  std::size_t resume = 0;  // where the declaration scan looks next
  for (std::size_t p = text.find(prefix); p != std::string_view::npos; p = text.find(prefix, p + 1)) {
    const std::size_t nameBegin = p + prefix.size();
    std::size_t nameEnd = nameBegin;
    while (nameEnd < text.size() && isNameByte(static_cast<unsigned char>(text[nameEnd]))) ++nameEnd;
    if (nameEnd == nameBegin) continue;
    const bool declaration = p >= resume;
    if (declaration) resume = nameEnd;
    const bool token = nameEnd == text.size() || !wordCharacterAt(text, nameEnd);
    found.push_back({p, nameBegin, nameEnd, declaration, token});
  }
  return found;
}

}  // namespace sweep
