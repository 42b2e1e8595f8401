// One scan of a stretch of text for what the fast passes keep count of: the
// tokens (maximal runs of word characters that hold ASCII name bytes only,
// exactly the places a name can stand as a whole word) and the candidates
// (a keyword, one blank and a name), each flagged with whether the greedy
// declaration scan yields it or skips it inside an earlier match's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "deadsweep/byte_masks.h"
#include "deadsweep/word_character.h"

namespace sweep {

struct Candidate {
  std::size_t begin;      // the keyword's first byte
  std::size_t nameBegin;  // right after the blank
  std::size_t nameEnd;    // the name is the longest run of name bytes
  bool declaration;       // yielded by the declaration scan (not skipped)
  bool token;             // the name is a whole word there, so a declaring occurrence
};

// Calls f(candidate) for every candidate of `prefix` ("function " or "var ")
// in `text`, in order. The text is taken as a whole: its ends count as
// non-word characters. Places are found sixteen at a time by three of the
// prefix's bytes (its first, its last letter and the blank), then checked
// whole.
template <class F>
void forEachCandidate(std::string_view text, std::string_view prefix, F&& f) {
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
    f(Candidate{p, nameBegin, nameEnd, declaration, token});
  };
  const auto first = static_cast<unsigned char>(prefix[0]);
  const auto last = static_cast<unsigned char>(prefix[k - 2]);
  const auto blank = static_cast<unsigned char>(prefix[k - 1]);
  // Places are gathered in a small buffer first: the search loop then makes
  // no call, which lets its vector constants stay in registers.
  constexpr std::size_t kBuffer = 64;
  std::size_t found[kBuffer + 16];
  std::size_t p = 0;
  while (p + k - 1 + 16 <= size) {
    std::size_t n = 0;
    for (; n < kBuffer && p + k - 1 + 16 <= size; p += 16) {
      for (std::uint32_t hits = threeByteMatches16(bytes, p, first, k - 2, last, k - 1, blank); hits != 0;
           hits &= hits - 1) {
        found[n++] = p + static_cast<std::size_t>(__builtin_ctz(hits));
      }
    }
    for (std::size_t i = 0; i < n; ++i) consider(found[i]);
  }
  for (; p + k <= size; ++p) consider(p);
}

// The same candidates in a vector.
std::vector<Candidate> findCandidates(std::string_view text, std::string_view prefix);

// The first position at or after `near` (or the text's size) that no token
// spans: an ASCII byte that is no name byte stands there. The tokens of the
// text are those of the two parts on either side of it.
std::size_t tokenBoundaryFrom(std::string_view text, std::size_t near);

// Calls f(begin, end) for every token of `text`, in order. Blocks of 64
// bytes are classified at once: a scan jumps from bit to bit and decodes
// only around multi-byte characters.
template <class F>
void forEachToken(std::string_view text, F&& f) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t base = 0;  // the block in `m`; `i` stays within it
  ByteMasks m = byteMasksAt(bytes, size, 0);
  std::size_t i = 0;
  for (;;) {
    // The next name byte or byte of a multi-byte character.
    std::uint64_t starts = (m.name | m.high) & (~std::uint64_t{0} << (i - base));
    while (starts == 0) {
      base += 64;
      if (base >= size) return;
      m = byteMasksAt(bytes, size, base);
      starts = m.name | m.high;
    }
    i = base + static_cast<std::size_t>(__builtin_ctzll(starts));
    const std::size_t begin = i;
    // The end of its run of name bytes: a block's bytes past the text are
    // no name bytes, so this stops at the end at the latest.
    std::uint64_t stops = ~m.name & (~std::uint64_t{0} << (i - base));
    while (stops == 0) {
      base += 64;
      m = byteMasksAt(bytes, size, base);
      stops = ~m.name;
    }
    i = base + static_cast<std::size_t>(__builtin_ctzll(stops));
    if (i == size || ((m.high >> (i - base)) & 1) == 0) {
      f(begin, i);
      continue;
    }
    // The run reaches a multi-byte character: a word character goes on
    // with the run (which is then no token), any other ends it.
    bool ascii = true;
    for (;;) {
      const DecodedCodePoint d = decodeAt(text, i);
      if (!wordCharacter(d.codePoint)) break;
      ascii = false;
      i += d.length;
      while (i < size && isNameByte(bytes[i])) ++i;
      if (i == size || bytes[i] < 0x80) break;
    }
    if (i == begin) {
      i += decodeAt(text, i).length;  // a multi-byte character that is no word character
    } else if (ascii) {
      f(begin, i);
    }
    if (i >= size) return;
    if (i - base >= 64) {
      base = i & ~std::size_t{63};
      m = byteMasksAt(bytes, size, base);
    }
  }
}

}  // namespace sweep
