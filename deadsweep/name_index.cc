// Counting tokens against the name index.
#include "deadsweep/name_index.h"

#include "deadsweep/text_scan.h"

namespace sweep {

void countKnownTokens(const NameTable& ids, std::string_view text, long long* counts, long long delta,
                      std::vector<std::uint32_t>* touched) {
  // The counts of a batch's names are asked for before any is changed.
  constexpr std::size_t kBatch = 64;
  std::uint32_t found[kBatch];
  std::size_t n = 0;
  const auto flush = [&] {
    for (std::size_t i = 0; i < n; ++i) {
      counts[found[i]] += delta;
      if (touched != nullptr) touched->push_back(found[i]);
    }
    n = 0;
  };
  forEachKnownToken(ids, text, [&](std::size_t, std::uint32_t id) {
    __builtin_prefetch(&counts[id], 1);
    found[n] = id;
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
