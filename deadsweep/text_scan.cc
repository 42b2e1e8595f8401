// The candidates of a piece of text collected in a vector, and where a text
// can be split for counting its tokens in parts.
#include "deadsweep/text_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace sweep {

std::vector<Candidate> findCandidates(std::string_view text, std::string_view prefix) {
  std::vector<Candidate> found;
  findCandidates(text, prefix, found);
  return found;
}

void findCandidates(std::string_view text, std::string_view prefix, std::vector<Candidate>& found) {
  found.clear();
  forEachCandidate(text, prefix, [&](const Candidate& c) { found.push_back(c); });
}

void findBothCandidates(std::string_view text, std::vector<Candidate>* found, std::size_t readable) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  readable = std::max(readable, size);
  std::size_t resume[2] = {0, 0};  // where each kind's declaration scan looks next
  for (const Kind kind : kKinds) found[index(kind)].clear();
  std::size_t base = 0;     // the block of 64 bytes looked at
  std::uint64_t names = 0;  // its name bytes
  // A place that holds the keyword's first byte and, where its blank goes,
  // a blank: then compared whole, as forEachCandidate does. The name runs
  // to the first byte of the block that is no name byte (a zero byte past
  // the text's end is none), and byte by byte only past the block.
  const auto consider = [&]<Kind kind>(std::size_t p) {
    constexpr std::string_view prefix = prefixOf(kind);
    constexpr std::size_t k = prefix.size();
    if (p + k > size || std::memcmp(text.data() + p, prefix.data(), k) != 0) return;
    const std::size_t nameBegin = p + k;
    std::size_t nameEnd = nameBegin;
    if (nameBegin - base < 64) {
      const std::uint64_t others = ~names >> (nameBegin - base);
      nameEnd = others != 0 ? nameBegin + static_cast<std::size_t>(__builtin_ctzll(others)) : base + 64;
    }
    while (nameEnd < size && isNameByte(bytes[nameEnd])) ++nameEnd;
    if (nameEnd == nameBegin) return;
    const bool declaration = p >= resume[index(kind)];
    if (declaration) resume[index(kind)] = nameEnd;
    const bool token = nameEnd == size || !wordCharacterAt(text, nameEnd);
    found[index(kind)].push_back(Candidate{p, nameBegin, nameEnd, declaration, token});
  };
  // Bit k of each: the byte at k is a blank, the first byte of "function "
  // or that of "var ".
  static constexpr std::array<unsigned char, 3> kLooked = {kBlank, static_cast<unsigned char>(kPrefix[0][0]),
                                                           static_cast<unsigned char>(kPrefix[1][0])};
  static constexpr std::array<unsigned char, 1> kBlanks = {kBlank};
  const auto hitsOf = [](std::uint64_t firsts, std::uint64_t blanks, std::uint64_t blanksAfter, Kind kind) {
    const std::size_t shift = prefixOf(kind).size() - 1;  // from the first byte to the blank
    return firsts & ((blanks >> shift) | (blanksAfter << (64 - shift)));
  };
  for (; base < size; base += 64) {
    const auto [blanks, functionFirsts, varFirsts] = eachByteBitsAt(bytes, readable, base, kLooked);
    names = byteMasksAt(bytes, readable, base).name;
    // The blanks of the next block, where a keyword that begins near this
    // block's end has its blank.
    const std::uint64_t blanksAfter =
        base + 64 < size ? anyByteBitsAt(bytes, readable, base + 64, kBlanks) : 0;
    for (std::uint64_t hits = hitsOf(functionFirsts, blanks, blanksAfter, Kind::functions); hits != 0;
         hits &= hits - 1) {
      consider.template operator()<Kind::functions>(base + static_cast<std::size_t>(__builtin_ctzll(hits)));
    }
    for (std::uint64_t hits = hitsOf(varFirsts, blanks, blanksAfter, Kind::vars); hits != 0;
         hits &= hits - 1) {
      consider.template operator()<Kind::vars>(base + static_cast<std::size_t>(__builtin_ctzll(hits)));
    }
  }
}

std::size_t tokenBoundaryNear(std::string_view text, std::size_t near, std::size_t reach) {
  const auto bounds = [&](std::size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    return b < 0x80 && !isNameByte(b);
  };
  for (std::size_t at = near; at < text.size() && at - near <= reach; ++at) {
    if (bounds(at)) return at;
  }
  for (std::size_t at = std::min(near, text.size()); at > 0 && near - at < reach;) {
    if (bounds(--at)) return at;
  }
  return std::string_view::npos;
}

}  // namespace sweep
