// Counting tokens against the name index.
#include "deadsweep/name_index.h"

#include "deadsweep/text_scan.h"

namespace sweep {

void NameIndex::countTokens(std::string_view text, long long delta, std::vector<std::uint32_t>* touched) {
  // The counts of a batch's names are asked for before any is changed.
  constexpr std::size_t kBatch = 64;
  std::uint32_t found[kBatch];
  std::size_t n = 0;
  const auto flush = [&] {
    for (std::size_t i = 0; i < n; ++i) {
      add(found[i], Counted::tokens, delta);
      if (touched != nullptr) touched->push_back(found[i]);
    }
    n = 0;
  };
  forEachKnownToken(ids, text, [&](std::size_t, std::uint32_t id) {
    prefetchCounts(id);
    found[n] = id;
    if (++n == kBatch) flush();
  });
  flush();
}

ExpectedNames expectedNames(std::string_view text) {
  constexpr std::size_t kSlices = 64;
  constexpr std::size_t kSlice = 4096;
  constexpr std::size_t kBytesPerName = 128;  // below a sample's worth: by the bytes alone
  if (text.size() < 4 * kSlices * kSlice) return {text.size() / kBytesPerName, text.size() / kBytesPerName};
  std::size_t counted[2] = {};
  for (std::size_t i = 0; i < kSlices; ++i) {
    // A candidate cut at a slice's end is counted all the same.
    const std::string_view slice = text.substr(i * (text.size() / kSlices), kSlice);
    for (const Kind kind : kKinds)
      forEachCandidate(slice, prefixOf(kind), [&](const Candidate&) { ++counted[index(kind)]; });
  }
  const double scale = static_cast<double>(text.size()) / (kSlices * kSlice);
  const auto scaled = [&](std::size_t n) { return static_cast<std::size_t>(static_cast<double>(n) * scale); };
  return {scaled(counted[index(Kind::functions)]), scaled(counted[index(Kind::vars)])};
}

void NameIndex::recount(const std::vector<std::uint32_t>& names, std::string_view text) {
  for (const std::uint32_t id : names) {
    long long n = 0;
    forEachToken(text, [&](std::size_t b, std::size_t e) {
      if (text.substr(b, e - b) == ids.name(id)) ++n;
    });
    setTokens(id, n);
  }
}

}  // namespace sweep
