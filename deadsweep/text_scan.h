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
#include "deadsweep/character_rules.h"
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
  // no call, which lets its vector constants stay in registers. It looks at
  // 64 places a step, four sixteens whose hits are joined into one word,
  // where a step of sixteen spent as much on the loop as on the look.
  constexpr std::size_t kBuffer = 64;
  std::size_t found[kBuffer + 64];
  std::size_t p = 0;
  while (p + k - 1 + 16 <= size) {
    std::size_t n = 0;
    for (; n < kBuffer && p + k - 1 + 64 <= size; p += 64) {
      std::uint64_t hits = 0;
      for (std::size_t lane = 0; lane < 4; ++lane) {
        hits |= std::uint64_t{threeByteMatches16(bytes, p + 16 * lane, first, k - 2, last, k - 1, blank)}
                << (16 * lane);
      }
      for (; hits != 0; hits &= hits - 1) found[n++] = p + static_cast<std::size_t>(__builtin_ctzll(hits));
    }
    for (; n < kBuffer && p + k - 1 + 16 <= size; p += 16) {
      for (std::uint32_t hits = threeByteMatches16(bytes, p, first, k - 2, last, k - 1, blank); hits != 0;
           hits &= hits - 1) {
        found[n++] = p + static_cast<std::size_t>(__builtin_ctz(hits));
      }
    }
    for (std::size_t i = 0; i < n; ++i) consider(found[i]);
  }
  // The last few places, too few for a step of sixteen: only those that
  // hold the prefix's first byte are compared whole.
  for (; p + k <= size; ++p) {
    if (bytes[p] == first) consider(p);
  }
}

// The same candidates in a vector; the second form fills `found`, keeping
// its room.
std::vector<Candidate> findCandidates(std::string_view text, std::string_view prefix);
void findCandidates(std::string_view text, std::string_view prefix, std::vector<Candidate>& found);

// The candidates of both kinds of a short text, such as a seam's window,
// into found[index(kind)] in order, each vector keeping its room. Where
// forEachCandidate steps sixteen places at a time, here 64 places are
// classified at once for both keywords: a window of a few dozen bytes
// takes one step. The bytes from the text's end up to `readable`, if that
// is past it, are zero bytes and may be read: with kCandidatePadding of
// them the last step needs no copy.
inline constexpr std::size_t kCandidatePadding = 64;
void findBothCandidates(std::string_view text, std::vector<Candidate>* found, std::size_t readable = 0);

// A position within `reach` of `near` that no token spans, the first after
// it or else the last before it, or npos: an ASCII byte that is no name
// byte stands there. The tokens of the text are those of the two parts on
// either side of it.
std::size_t tokenBoundaryNear(std::string_view text, std::size_t near, std::size_t reach);

namespace detail {

// The tokens of `text` from `from`, which no run of word characters spans
// (the byte before it is no word character, or it is the text's start),
// until the scan has passed `until`: byte by byte around multi-byte
// characters, decoding them. Returns where it stopped, again a place that
// no run spans.
template <class F>
std::size_t tokensAroundCharacters(std::string_view text, std::size_t from, std::size_t until, F&& f) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = from;
  while (i < until && i < size) {
    const unsigned char b = bytes[i];
    if (b < 0x80 && !isNameByte(b)) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    bool ascii = true;
    for (;;) {
      while (i < size && isNameByte(bytes[i])) ++i;
      if (i == size || bytes[i] < 0x80) break;
      const DecodedCodePoint d = decodeAt(text, i);
      if (!wordCharacter(d.codePoint)) break;
      ascii = false;
      i += d.length;
    }
    if (i == begin) {
      i += decodeAt(text, i).length;  // a multi-byte character that is no word character
    } else if (ascii) {
      f(begin, i);
    }
  }
  return i;
}

}  // namespace detail

// Calls f(begin, end) for every token of `text`, in order. Blocks of 64
// bytes are classified at once. Where a block holds only ASCII, its tokens
// are its runs of name bytes: their first and last bytes are found for the
// whole block by shifts, and paired off lowest first, with no branch per
// byte or per token. Only around multi-byte characters does the scan go
// byte by byte and decode.
template <class F>
[[gnu::always_inline]] inline void forEachToken(std::string_view text, F&& f) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t carried = kNone;  // the first byte of an ASCII run that reaches `base`
  std::size_t base = 0;         // the block being looked at, from `offset` on
  std::size_t offset = 0;
  while (base < size) {
    const ByteMasks m = byteMasksAt(bytes, size, base);
    const std::uint64_t from = ~std::uint64_t{0} << offset;
    if ((m.high & from) != 0) {
      // A multi-byte character: byte by byte past this block, from the
      // start of a run that reaches it.
      const std::size_t start = carried != kNone ? carried : base + offset;
      const std::size_t stop = detail::tokensAroundCharacters(text, start, base + 64, f);
      carried = kNone;
      base = stop & ~std::size_t{63};
      offset = stop - base;
      continue;
    }
    const std::uint64_t name = m.name & from;
    std::uint64_t firsts = name & ~(name << 1);
    std::uint64_t lasts = name & ~(name >> 1);
    const bool goesOn = (name >> 63) != 0;  // the block's last run may go on past it
    if (goesOn) lasts &= ~(std::uint64_t{1} << 63);
    if (carried != kNone) {
      if ((name & 1) == 0) {
        f(carried, base);
        carried = kNone;
      } else if (lasts != 0) {
        f(carried, base + static_cast<std::size_t>(__builtin_ctzll(lasts)) + 1);
        carried = kNone;
        firsts &= firsts - 1;
        lasts &= lasts - 1;
      } else {
        base += 64;  // the run fills the block
        offset = 0;
        continue;
      }
    }
    for (; lasts != 0; firsts &= firsts - 1, lasts &= lasts - 1) {
      f(base + static_cast<std::size_t>(__builtin_ctzll(firsts)),
        base + static_cast<std::size_t>(__builtin_ctzll(lasts)) + 1);
    }
    if (goesOn && carried == kNone) carried = base + static_cast<std::size_t>(__builtin_ctzll(firsts));
    base += 64;
    offset = 0;
  }
  if (carried != kNone) f(carried, size);
}

}  // namespace sweep
