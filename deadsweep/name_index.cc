// Counting tokens against the name index.
#include "deadsweep/name_index.h"

#include "deadsweep/text_scan.h"

namespace sweep {

void countKnownTokens(const NameTable& ids, std::string_view text, long long* counts, long long delta,
                      std::vector<std::uint32_t>* touched) {
  constexpr std::size_t kBatch = 64;
  struct Pending {
    std::size_t begin;
    std::size_t length;
    NameTable::Hashed hashed;
  };
  Pending batch[kBatch];
  std::uint32_t found[kBatch];
  std::size_t n = 0;
  const auto flush = [&] {
    for (std::size_t i = 0; i < n; ++i) {
      found[i] = ids.find(text.substr(batch[i].begin, batch[i].length), batch[i].hashed);
      if (found[i] != NameTable::kMissing) __builtin_prefetch(&counts[found[i]], 1);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (found[i] == NameTable::kMissing) continue;
      counts[found[i]] += delta;
      if (touched != nullptr) touched->push_back(found[i]);
    }
    n = 0;
  };
  forEachToken(text, [&](std::size_t b, std::size_t e) {
    const std::string_view token = text.substr(b, e - b);
    if (!ids.mayHold(token)) return;
    batch[n] = {b, e - b, NameTable::hashOf(token)};
    ids.prefetch(batch[n].hashed);
    if (++n == kBatch) flush();
  });
  flush();
}

void NameIndex::recount(const std::vector<std::uint32_t>& names, std::string_view text) {
  for (const std::uint32_t id : names) {
    tokens[id] = 0;
    forEachToken(text, [&](std::size_t b, std::size_t e) {
      if (text.substr(b, e - b) == ids.name(id)) ++tokens[id];
    });
  }
}

}  // namespace sweep
