// Counting tokens against the name index.
#include "deadsweep/name_index.h"

#include <cstdint>
#include <vector>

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

namespace {

// The names a sample meets, each once, with the slice it was first met in:
// how many were met in one slice only, and how many in several. Past
// kMost names the rest count as met once, the way most of them are.
struct SliceNames {
  static constexpr std::size_t kSlots = 8192;  // a power of two
  static constexpr std::size_t kMost = kSlots / 2;
  static constexpr std::uint8_t kSeveral = UINT8_MAX;
  std::vector<std::uint64_t> keys = std::vector<std::uint64_t>(kSlots);  // hash | 1; 0: empty
  std::vector<std::uint8_t> slices = std::vector<std::uint8_t>(kSlots);
  std::size_t held = 0;
  std::size_t once = 0;
  std::size_t several = 0;

  void meet(std::string_view name, std::uint8_t slice) {
    const std::uint64_t key = NameTable::hashOf(name).hash | 1;
    std::size_t i = (key >> 32) & (kSlots - 1);
    for (; keys[i] != 0; i = (i + 1) & (kSlots - 1)) {
      if (keys[i] != key) continue;
      if (slices[i] != slice && slices[i] != kSeveral) {
        slices[i] = kSeveral;
        --once;
        ++several;
      }
      return;
    }
    ++once;
    if (held == kMost) return;
    keys[i] = key;
    slices[i] = slice;
    ++held;
  }
};

}  // namespace

ExpectedNames expectedNames(std::string_view text) {
  constexpr std::size_t kSlices = 64;
  constexpr std::size_t kSlice = 4096;
  constexpr std::size_t kBytesPerName = 128;  // below a sample's worth: by the bytes alone
  if (text.size() < 4 * kSlices * kSlice) return {text.size() / kBytesPerName, text.size() / kBytesPerName};
  std::size_t counted[2] = {};
  SliceNames varNames;
  for (std::size_t i = 0; i < kSlices; ++i) {
    // A candidate cut at a slice's end is counted all the same.
    const std::string_view slice = text.substr(i * (text.size() / kSlices), kSlice);
    forEachCandidate(slice, prefixOf(Kind::functions), [&](const Candidate&) { ++counted[0]; });
    std::string_view before;
    forEachCandidate(slice, prefixOf(Kind::vars), [&](const Candidate& c) {
      ++counted[1];
      const std::string_view name = slice.substr(c.nameBegin, c.nameEnd - c.nameBegin);
      if (name != before) varNames.meet(name, static_cast<std::uint8_t>(i));  // a statement repeated: once
      before = name;
    });
  }
  static_assert(index(Kind::functions) == 0 && index(Kind::vars) == 1);
  const double scale = static_cast<double>(text.size()) / (kSlices * kSlice);
  const auto scaled = [&](std::size_t n) { return static_cast<std::size_t>(static_cast<double>(n) * scale); };
  return {.functions = scaled(counted[0]),
          .vars = scaled(counted[1]),
          .varNames = scaled(varNames.once) + varNames.several};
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
