// What 64 bytes of text are, one bit per byte, for the scans that go over a
// whole file: which bytes are name bytes, which belong to multi-byte
// characters, and where a byte pattern stands. With SSE2 (every x86-64
// machine) sixteen bytes are classified at a time; elsewhere byte by byte,
// to the same bits. Bytes past the end of the text read as zero bytes, which
// are neither, so a scan needs no end test inside a block. Also the search
// for any of a few bytes, with which the scans cross text that does not
// concern them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "deadsweep/word_character.h"

namespace sweep {

struct ByteMasks {
  std::uint64_t name = 0;  // A-Z, a-z, 0-9, "_"
  std::uint64_t high = 0;  // 0x80 and above: part of a multi-byte character
};

namespace detail {

#if defined(__SSE2__)
inline std::uint64_t nameBits16(__m128i v) {
  // Letters: (v | 0x20) in a..z, tested as a signed compare after moving
  // "a" to -128; digits likewise; bytes from 0x80 land outside both ranges.
  const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
  const __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(lower, _mm_set1_epi8(static_cast<char>(128 - 'a'))),
                                        _mm_set1_epi8(-128 + 26));
  const __m128i digit =
      _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(128 - '0'))), _mm_set1_epi8(-128 + 10));
  const __m128i underscore = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
  return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), underscore)));
}
#endif

[[gnu::always_inline]] inline ByteMasks byteMasksOf64(const unsigned char* p) {
  ByteMasks m;
#if defined(__SSE2__)
  for (unsigned k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + std::size_t{16} * k));
    m.name |= nameBits16(v) << (16 * k);
    m.high |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))} << (16 * k);
  }
#else
  for (int k = 0; k < 64; ++k) {
    m.name |= std::uint64_t{isNameByte(p[k])} << k;
    m.high |= std::uint64_t{p[k] >= 0x80} << k;
  }
#endif
  return m;
}

}  // namespace detail

namespace detail {

// byteMasksAt for a block that runs past the text's end.
inline ByteMasks byteMasksNearEnd(const unsigned char* text, std::size_t size, std::size_t at) {
  ByteMasks m;
#if defined(__SSE2__)
  // Near the end, a sixteen that would run past it is read as the last
  // sixteen bytes of the text, its bits moved down: copied aside into a
  // block of zeros, the bytes would be read back before their copy reached
  // the loads, which stalls every scan of a short text (a seam's words).
  if (size >= 16) {
    for (std::size_t lane = 0; lane < 4 && at + 16 * lane < size; ++lane) {
      const std::size_t from = std::min(at + 16 * lane, size - 16);
      const auto shift = static_cast<unsigned>(at + 16 * lane - from);
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
      m.name |= (detail::nameBits16(v) >> shift) << (16 * lane);
      m.high |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))} >> shift << (16 * lane);
    }
    return m;
  }
#endif
  for (std::size_t k = 0; at + k < size; ++k) {
    m.name |= std::uint64_t{isNameByte(text[at + k])} << k;
    m.high |= std::uint64_t{text[at + k] >= 0x80} << k;
  }
  return m;
}

}  // namespace detail

// The masks of the 64 bytes at `at` (bit k: the byte at at + k). Inlined
// into the scans over a whole file, which then keep the classes' vector
// constants in registers; the block at the end is classified aside.
[[gnu::always_inline]] inline ByteMasks byteMasksAt(const unsigned char* text, std::size_t size,
                                                    std::size_t at) {
  if (at + 64 <= size) return detail::byteMasksOf64(text + at);
  return detail::byteMasksNearEnd(text, size, at);
}

namespace detail {

// f(p) for the kWidth bytes at `at`, p pointing at a zeroed copy of them
// where the text ends sooner: bytes past its end read as zero bytes.
template <std::size_t kWidth, class F>
auto onBytesAt(const unsigned char* text, std::size_t size, std::size_t at, F&& f) {
  if (at + kWidth <= size) return f(text + at);
  unsigned char tail[kWidth] = {};
  if (at < size) std::memcpy(tail, text + at, size - at);
  return f(static_cast<const unsigned char*>(tail));
}

template <std::size_t N>
std::uint64_t anyByteBitsOf64(const unsigned char* p, const std::array<unsigned char, N>& bytes) {
  std::uint64_t bits = 0;
#if defined(__SSE2__)
  __m128i wanted[N];
  for (std::size_t k = 0; k < N; ++k) wanted[k] = _mm_set1_epi8(static_cast<char>(bytes[k]));
  for (unsigned lane = 0; lane < 4; ++lane) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + std::size_t{16} * lane));
    __m128i hits = _mm_cmpeq_epi8(v, wanted[0]);
    for (std::size_t k = 1; k < N; ++k) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, wanted[k]));
    bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(hits))} << (16 * lane);
  }
#else
  for (unsigned k = 0; k < 64; ++k) {
    bits |= std::uint64_t{std::find(bytes.begin(), bytes.end(), p[k]) != bytes.end()} << k;
  }
#endif
  return bits;
}

}  // namespace detail

// Bit k set when the byte at at + k is one of `bytes`, for the 64 bytes at
// `at`; bytes past the end of the text read as zero bytes, which `bytes`
// must not hold.
template <std::size_t N>
std::uint64_t anyByteBitsAt(const unsigned char* text, std::size_t size, std::size_t at,
                            const std::array<unsigned char, N>& bytes) {
  return detail::onBytesAt<64>(text, size, at,
                               [&](const unsigned char* p) { return detail::anyByteBitsOf64(p, bytes); });
}

namespace detail {

template <std::size_t N>
std::array<std::uint32_t, N> eachByteBitsOf16(const unsigned char* p,
                                              const std::array<unsigned char, N>& bytes) {
  std::array<std::uint32_t, N> bits{};
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  for (std::size_t k = 0; k < N; ++k) {
    const __m128i hits = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(bytes[k])));
    bits[k] = static_cast<std::uint16_t>(_mm_movemask_epi8(hits));
  }
#else
  for (unsigned i = 0; i < 16; ++i) {
    for (std::size_t k = 0; k < N; ++k) bits[k] |= std::uint32_t{p[i] == bytes[k]} << i;
  }
#endif
  return bits;
}

template <std::size_t N>
std::array<std::uint64_t, N> eachByteBitsOf64(const unsigned char* p,
                                              const std::array<unsigned char, N>& bytes) {
  std::array<std::uint64_t, N> bits{};
  for (unsigned lane = 0; lane < 4; ++lane) {
    const std::array<std::uint32_t, N> lane16 = eachByteBitsOf16(p + std::size_t{16} * lane, bytes);
    for (std::size_t k = 0; k < N; ++k) bits[k] |= std::uint64_t{lane16[k]} << (16 * lane);
  }
  return bits;
}

}  // namespace detail

// For each of `bytes`, the bits of anyByteBitsAt for that byte alone, for
// the 64 bytes at `at`: each sixteen bytes are read once for all of them.
template <std::size_t N>
std::array<std::uint64_t, N> eachByteBitsAt(const unsigned char* text, std::size_t size, std::size_t at,
                                            const std::array<unsigned char, N>& bytes) {
  return detail::onBytesAt<64>(text, size, at,
                               [&](const unsigned char* p) { return detail::eachByteBitsOf64(p, bytes); });
}

// The same for the 16 bytes at `at`.
template <std::size_t N>
std::array<std::uint32_t, N> eachByteBits16At(const unsigned char* text, std::size_t size, std::size_t at,
                                              const std::array<unsigned char, N>& bytes) {
  return detail::onBytesAt<16>(text, size, at,
                               [&](const unsigned char* p) { return detail::eachByteBitsOf16(p, bytes); });
}

// Bit k set when the bytes at at + k, at + k + second and at + k + third are
// a, b and c, for the 16 positions at `at`; the caller keeps at + third + 16
// within the text.
inline std::uint32_t threeByteMatches16(const unsigned char* text, std::size_t at, unsigned char a,
                                        std::size_t second, unsigned char b, std::size_t third,
                                        unsigned char c) {
#if defined(__SSE2__)
  const auto load = [&](std::size_t offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + offset));
  };
  const __m128i hits =
      _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(0), _mm_set1_epi8(static_cast<char>(a))),
                                  _mm_cmpeq_epi8(load(second), _mm_set1_epi8(static_cast<char>(b)))),
                    _mm_cmpeq_epi8(load(third), _mm_set1_epi8(static_cast<char>(c))));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
#else
  std::uint32_t bits = 0;
  for (std::size_t k = 0; k < 16; ++k) {
    const unsigned char* q = text + at + k;
    bits |= std::uint32_t{q[0] == a && q[second] == b && q[third] == c} << k;
  }
  return bits;
#endif
}

// The first position in [from, to) whose byte is one of `bytes`, or `to`:
// sixteen bytes at a time, for the scans that only stop at a few kinds of
// byte (a quote, a brace, a semicolon). The bytes up to `readable` (at least
// `to`) may be read: the wanted byte is often one of the next few, and a
// first look at the sixteen bytes from `from` finds it without a byte loop,
// however close `to` is.
template <std::size_t N>
std::size_t findAnyByte(const unsigned char* text, std::size_t from, std::size_t to, std::size_t readable,
                        const std::array<unsigned char, N>& bytes) {
#if defined(__SSE2__)
  __m128i wanted[N];
  for (std::size_t k = 0; k < N; ++k) wanted[k] = _mm_set1_epi8(static_cast<char>(bytes[k]));
  const auto hitsAt = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    __m128i hits = _mm_cmpeq_epi8(v, wanted[0]);
    for (std::size_t k = 1; k < N; ++k) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, wanted[k]));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  };
  for (; from < to && from + 16 <= readable; from += 16) {
    if (const unsigned mask = hitsAt(from); mask != 0) {
      return std::min(to, from + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
  }
#else
  (void)readable;
#endif
  for (; from < to; ++from) {
    if (std::find(bytes.begin(), bytes.end(), text[from]) != bytes.end()) return from;
  }
  return to;
}

}  // namespace sweep
