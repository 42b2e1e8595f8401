// The candidate scan: every place of the prefix followed by a name byte, and
// the greedy scan's resume rule for the declaration flag. Places are found
// sixteen at a time by three of the prefix's bytes (its first, its last
// letter and the blank), then checked whole.
#include "deadsweep/text_scan.h"

#include <cstring>

namespace sweep {

std::vector<Candidate> findCandidates(std::string_view text, std::string_view prefix) {
  std::vector<Candidate> found;
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  const std::size_t k = prefix.size();  // the keyword and its blank: two bytes at least
  std::size_t resume = 0;               // where the declaration scan looks next
  const auto consider = [&](std::size_t p) {
    if (std::memcmp(text.data() + p, prefix.data(), k) != 0) return;
    const std::size_t nameBegin = p + k;
    std::size_t nameEnd = nameBegin;
    while (nameEnd < size && isNameByte(bytes[nameEnd])) ++nameEnd;
    if (nameEnd == nameBegin) return;
    const bool declaration = p >= resume;
    if (declaration) resume = nameEnd;
    const bool token = nameEnd == size || !wordCharacterAt(text, nameEnd);
    found.push_back({p, nameBegin, nameEnd, declaration, token});
  };
  const auto first = static_cast<unsigned char>(prefix[0]);
  const auto last = static_cast<unsigned char>(prefix[k - 2]);
  const auto blank = static_cast<unsigned char>(prefix[k - 1]);
  std::size_t p = 0;
  for (; p + k - 1 + 16 <= size; p += 16) {
    for (std::uint32_t hits = threeByteMatches16(bytes, p, first, k - 2, last, k - 1, blank); hits != 0;
         hits &= hits - 1) {
      consider(p + static_cast<std::size_t>(__builtin_ctz(hits)));
    }
  }
  for (; p + k <= size; ++p) consider(p);
  return found;
}

}  // namespace sweep
