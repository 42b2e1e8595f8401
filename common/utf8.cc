// UTF-8 validation with an ASCII fast path: 64 bytes (with the x86-64
// baseline's vector instructions; 32 elsewhere) are tested at a time for a
// set high bit, and only a block that holds one goes through the exact
// byte-by-byte rules of the lead byte table.
#include "common/utf8.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sweep {
namespace {

inline std::uint64_t load64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the valid sequence that begins at p (lead byte >= 0x80), or 0 when
// the bytes from p on are no valid sequence.
std::size_t validSequenceLength(const unsigned char* p, std::size_t left) {
  const unsigned char lead = p[0];
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  std::size_t length;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (left < length) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!isContinuation(p[i])) return 0;
  }
  return length;
}

}  // namespace

std::size_t findInvalidUtf8(std::string_view text) {
  const Utf8Walk walk = checkUtf8Stretch(text, 0, text.size());
  return walk.valid ? text.size() : walk.next;
}

Utf8Walk checkUtf8Stretch(std::string_view text, std::size_t from, std::size_t to) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = from;
  while (i < to) {
#if defined(__SSE2__)
    // Sixty-four bytes a step while they are all ASCII.
    while (to - i >= 64) {
      const auto* p = reinterpret_cast<const __m128i*>(begin + i);
      const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                       _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
      if (_mm_movemask_epi8(any) != 0) break;
      i += 64;
    }
#endif
    if (to - i >= 32) {
      const unsigned char* p = begin + i;
      if (((load64(p) | load64(p + 8) | load64(p + 16) | load64(p + 24)) & kHighBits) == 0) {
        i += 32;
        continue;
      }
    }
    // Walk the block byte by byte; a run of non-ASCII text stays here.
    const std::size_t stop = i + 32 < to ? i + 32 : to;
    while (i < stop) {
      if (begin[i] < 0x80) {
        ++i;
        continue;
      }
      const std::size_t length = validSequenceLength(begin + i, size - i);
      if (length == 0) return {false, i};
      i += length;
    }
  }
  return {true, i};
}

DecodedCodePoint decodeAt(std::string_view text, std::size_t at) {
  // A sequence cut short by the end (which valid text never has) decodes to
  // something, and its length stops at the end: nothing past the text is read.
  const std::size_t left = text.size() - at;
  const auto b = [&](std::size_t k) {
    return k < left ? static_cast<char32_t>(static_cast<unsigned char>(text[at + k])) : char32_t{0x80};
  };
  const auto clamp = [&](std::size_t length) { return length < left ? length : left; };
  const char32_t lead = b(0);
  if (lead < 0x80) return {lead, 1};
  if (lead < 0xE0) return {((lead & 0x1F) << 6) | (b(1) & 0x3F), clamp(2)};
  if (lead < 0xF0) return {((lead & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F), clamp(3)};
  return {((lead & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F), clamp(4)};
}

DecodedCodePoint decodeBefore(std::string_view text, std::size_t at) {
  std::size_t start = at - 1;
  while (start > 0 && at - start < 4 && isContinuation(static_cast<unsigned char>(text[start]))) --start;
  return decodeAt(text, start);
}

}  // namespace sweep
