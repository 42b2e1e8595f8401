// Counting the names a seam forms: every short word's count kept, or one
// pass over the live text for all the names that wait.
#include "deadsweep/word_counts.h"

#include "deadsweep/text_scan.h"

namespace sweep {

void WordCounts::make(const LiveText& live) {
  isMade = true;
  words = NameTable(live.size() / 64);
  counts.clear();
  Piece piece;
  forEachLiveChunk(live, piece, [&](const Piece& chunk) { add(chunk.bytes, 1); });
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

void LateNames::add(std::uint32_t id) {
  if (id >= waits.size()) waits.resize(id + 1);
  waits[id] = true;
  waiting.push_back(id);
}

void LateNames::countAll(NameIndex& names, const LiveText& live, TokenStore& places, bool keepWords) {
  if (waiting.empty()) return;
  if (keepWords && !words.made()) {
    places.drop();
    words.make(live);
  }
  // What the windows added to a waiting name's count while it waited stood
  // on no count: it starts anew here.
  std::size_t longOnes = 0;
  for (const std::uint32_t id : waiting) {
    const std::string_view name = names.name(id);
    if (words.made() && name.size() <= WordCounts::kLongest) {
      names.tokens[id] = words.of(name);
      waits[id] = false;
    } else {
      names.tokens[id] = 0;
      waiting[longOnes++] = id;
    }
  }
  waiting.resize(longOnes);
  if (!waiting.empty()) {
    Piece piece;
    forEachLiveChunk(live, piece, [&](const Piece& chunk) {
      forEachKnownToken(names.ids, chunk.bytes, [&](std::size_t begin, std::uint32_t id) {
        if (!waitsToBeCounted(id)) return;
        ++names.tokens[id];
        if (places.kept()) places.insert(chunk.positionOf(begin), id);
      });
    });
    for (const std::uint32_t id : waiting) waits[id] = false;
    waiting.clear();
  }
}

}  // namespace sweep
