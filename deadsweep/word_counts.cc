// Counting every short token, by the name table's ids.
#include "deadsweep/word_counts.h"

#include "deadsweep/text_scan.h"

namespace sweep {

void WordCounts::make(std::string_view text) {
  isMade = true;
  words = NameTable(text.size() / 64);
  counts.clear();
  add(text, 1);
}

void WordCounts::add(std::string_view text, long long delta) {
  forEachToken(text, [&](std::size_t b, std::size_t e) {
    if (e - b > kLongest) return;
    const std::string_view token = text.substr(b, e - b);
    const NameTable::Hashed hashed = NameTable::hashOf(token);
    std::uint32_t id = words.find(token, hashed);
    if (id == NameTable::kMissing) {
      id = words.add(token, hashed);
      counts.push_back(0);
    }
    counts[id] += delta;
  });
}

long long WordCounts::of(std::string_view word) const {
  const std::uint32_t id = words.find(word);
  return id == NameTable::kMissing ? 0 : counts[id];
}

}  // namespace sweep
