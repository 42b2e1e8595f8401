// The shortening scan. A short name begins and ends with "$", which is no
// identifier byte, so no "_D" can form across it: replacing symbols left to
// right in one scan, appending to one output, is the whole algorithm.
//
// The scan's byte tests take sixteen bytes a step: one step finds the "_D"s
// among sixteen places, one step the end of a symbol among sixteen bytes
// while those bytes are hashed in two lanes. Two kinds of step, giving the
// same result: the x86-64 baseline's vector compares, which every such
// processor has, and a plain loop, which any has. (Thirty-two bytes a step
// with AVX2 was measured too: no faster, since the hashing and the table,
// not the byte tests, bound the scan.)
#include "symshrink/symbols.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "common/utf8.h"
#include "symshrink/fresh_pages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sweep {
namespace {

static_assert(std::endian::native == std::endian::little, "the scan reads bytes in little-endian order");

inline std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Sixteen bytes a step in a plain loop. Each kind of step tells, for the
// kWidth bytes at p: which are identifier bytes (bit i for p[i]), where
// "_D" begins (bit i when p[i] is "_" and p[i + 1] is "D": it reads one
// byte more), and which are 0x80 or above.
struct PlainSteps {
  static constexpr std::size_t kWidth = 16;
  using Mask = std::uint32_t;
  static Mask identifiers(const char* p) {
    Mask mask = 0;
    for (unsigned i = 0; i < kWidth; ++i)
      mask |= Mask{isIdentifierChar(static_cast<unsigned char>(p[i]))} << i;
    return mask;
  }
  static Mask starts(const char* p) {
    Mask mask = 0;
    for (unsigned i = 0; i < kWidth; ++i) mask |= Mask{p[i] == '_' && p[i + 1] == 'D'} << i;
    return mask;
  }
  static Mask highs(const char* p) {
    Mask mask = 0;
    for (unsigned i = 0; i < kWidth; ++i) mask |= Mask{static_cast<unsigned char>(p[i]) >= 0x80} << i;
    return mask;
  }
};

#if defined(__SSE2__)
// Sixteen bytes a step with the x86-64 baseline's vector compares.
struct BaselineSteps {
  static constexpr std::size_t kWidth = 16;
  using Mask = std::uint32_t;
  static Mask identifiers(const char* p) {
    // Each range is moved to the bottom of the signed bytes, so that one
    // signed compare tests it; bytes of 0x80 and above land above every range.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));  // either case of a letter
    const __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(folded, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                                          _mm_set1_epi8(static_cast<char>(0x80 + 26)));
    const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                         _mm_set1_epi8(static_cast<char>(0x80 + 10)));
    const __m128i underscore = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
    return static_cast<Mask>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), underscore)));
  }
  static Mask starts(const char* p) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    return static_cast<Mask>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('_')), _mm_cmpeq_epi8(next, _mm_set1_epi8('D')))));
  }
  static Mask highs(const char* p) {
    return static_cast<Mask>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
  }
};
#else
using BaselineSteps = PlainSteps;
#endif

// The UTF-8 check, made on the few steps of the search for symbols that
// hold a byte of 0x80 or above. No byte inside a symbol is one, so every
// byte between two such steps is ASCII and a sequence begins at each step
// (unless one from the step before runs into it, and `checked` is past that).
struct Utf8Progress {
  std::string_view text;
  std::size_t checked = 0;     // the sequences before this are valid
  std::size_t bad = SIZE_MAX;  // the first byte that breaks UTF-8, once found

  void walk(std::size_t at, std::size_t width) {
    if (bad != SIZE_MAX) return;
    const Utf8Walk w = checkUtf8Stretch(text, std::max(checked, at), at + width);
    if (w.valid) {
      checked = w.next;
    } else {
      bad = w.next;
    }
  }
};

// The first "_D" that begins in [at, limit), or `limit` when there is none.
// When kCheckUtf8, every step it takes that holds a byte of 0x80 or above
// is walked by `utf8`, which so checks every byte it passes over.
template <class Steps, bool kCheckUtf8>
[[gnu::always_inline]] inline std::size_t findSymbolStart(const char* data, std::size_t at, std::size_t limit,
                                                          std::size_t size, Utf8Progress& utf8) {
  while (at < limit) {
    if (size - at < Steps::kWidth + 1) {
      for (; at < limit; ++at) {
        if constexpr (kCheckUtf8) {
          if (static_cast<unsigned char>(data[at]) >= 0x80) utf8.walk(at, 1);
        }
        if (at + 1 < size && data[at] == '_' && data[at + 1] == 'D') return at;
      }
      return limit;
    }
    if constexpr (kCheckUtf8) {
      if (Steps::highs(data + at) != 0) utf8.walk(at, Steps::kWidth);
    }
    if (const auto starts = Steps::starts(data + at)) {
      const std::size_t start = at + static_cast<unsigned>(std::countr_zero(starts));
      return start < limit ? start : limit;
    }
    at += Steps::kWidth;
  }
  return limit;
}

// Whether the `length` bytes at a and b are the same, sixteen at a time; the
// last step overlaps the one before instead of reading past the bytes.
inline bool sameBytes(const char* a, const char* b, std::size_t length) {
#if defined(__SSE2__)
  if (length >= 16) {
    const auto differ = [&](std::size_t at) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
      return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) != 0xFFFF;
    };
    for (std::size_t at = 0; at + 16 < length; at += 16) {
      if (differ(at)) return false;
    }
    return !differ(length - 16);
  }
#endif
  return std::memcmp(a, b, length) == 0;
}

inline std::uint64_t mix(std::uint64_t h, std::uint64_t word, std::uint64_t factor) {
  h = (h ^ word) * factor;
  return (h << 29) | (h >> 35);
}

// Spreads every bit of `h` over all the others.
inline std::uint64_t finish(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

// The low `n` bytes of a word, n <= 8.
inline std::uint64_t lowBytes(std::uint64_t w, unsigned n) {
  return n == 0 ? 0 : w & (~0ULL >> (64 - 8 * n));
}

struct ScannedSymbol {
  std::size_t end;
  std::uint64_t hash;
};

// The symbol that begins at `start`: where its run of identifier bytes ends,
// and the hash of its bytes, found together sixteen bytes a step. The last
// step's bytes past the symbol count as zeros, and the last sixteen bytes of
// the text are read from a copy padded with zeros, which end every run: so
// equal symbols always give equal steps and equal hashes.
template <class Steps>
[[gnu::always_inline]] inline ScannedSymbol scanSymbol(const char* data, std::size_t start,
                                                       std::size_t size) {
  static_assert(Steps::kWidth == 16, "two lanes of eight bytes a step");
  constexpr std::uint64_t kLeft = 0x9E3779B97F4A7C15ULL;
  constexpr std::uint64_t kRight = 0xC2B2AE3D27D4EB4FULL;
  std::uint64_t left = 0x8bb84b93962eacc9ULL;
  std::uint64_t right = 0x2545f4914f6cdd1dULL;
  char padded[16];
  std::size_t at = start;
  for (;;) {
    const char* p = data + at;
    if (size - at < 16) {
      std::memset(padded, 0, sizeof padded);
      std::memcpy(padded, p, size - at);
      p = padded;
    }
    const unsigned stops = ~Steps::identifiers(p) & 0xFFFFu;
    const std::uint64_t low = load64(p);
    const std::uint64_t high = load64(p + 8);
    if (stops == 0) {
      left = mix(left, low, kLeft);
      right = mix(right, high, kRight);
      at += 16;
      continue;
    }
    const auto kept = static_cast<unsigned>(std::countr_zero(stops));  // bytes before the stop
    left = mix(left, lowBytes(low, kept < 8 ? kept : 8), kLeft);
    right = mix(right, kept > 8 ? lowBytes(high, kept - 8) : 0, kRight);
    at += kept;
    return {at, finish(left ^ ((right << 32) | (right >> 32)) ^ (at - start))};
  }
}

constexpr unsigned kOffsetBits = 40;  // a longer text could not be held in memory
constexpr std::uint64_t kLowMask = (std::uint64_t{1} << kOffsetBits) - 1;

// The 48 bits of a hash that a slot keeps; the slot index is taken from them.
inline std::uint64_t keptBits(std::uint64_t hash) { return hash >> 16; }

// A slot keeps the low 24 of the kept bits, its key's entry the top 24. The
// top bits place a key (placeOf): in a table of millions of slots the keys
// in a look-up's run share nearly all of them with the symbol looked up, so
// a slot that kept them would send most look-ups of a new symbol on to a
// key's entry, a miss of the cache, for nothing.
inline std::uint64_t slotBits(std::uint64_t kept) { return (kept & 0xFFFFFF) << kOffsetBits; }
inline std::uint64_t keyBits(std::uint64_t kept) { return (kept >> 24) << kOffsetBits; }

// Enough for the symbols of the first sixteenth of a generated dump, after
// which the table is sized once for the whole text (see shorten).
std::size_t firstSlotCount(std::size_t textSize) { return std::max<std::size_t>(1024, textSize / 2048); }

// Room a short name takes at `out` while it is written: at least its length
// (at most 22, for the largest 64-bit number).
constexpr std::size_t kShortNameRoom = 24;

// The number of decimal digits of `n`, from its bit width and one compare.
inline unsigned decimalDigits(std::uint64_t n) {
  static constexpr std::uint64_t kPowers[20] = {1ULL,
                                                10ULL,
                                                100ULL,
                                                1000ULL,
                                                10000ULL,
                                                100000ULL,
                                                1000000ULL,
                                                10000000ULL,
                                                100000000ULL,
                                                1000000000ULL,
                                                10000000000ULL,
                                                100000000000ULL,
                                                1000000000000ULL,
                                                10000000000000ULL,
                                                100000000000000ULL,
                                                1000000000000000ULL,
                                                10000000000000000ULL,
                                                100000000000000000ULL,
                                                1000000000000000000ULL,
                                                10000000000000000000ULL};
  const auto guess = static_cast<unsigned>((std::bit_width(n) * 1233) >> 12);  // floor(log10) or one less
  const unsigned digits = guess + (n >= kPowers[guess] ? 1 : 0);
  return digits == 0 ? 1 : digits;
}

// Writes "$N$" at `out`, which has room for kShortNameRoom bytes; returns
// its length. The digits go straight to `out`, from the last one back: a
// name put together aside and copied over whole would be read back right
// after its bytes were stored one or two at a time, which the processor
// cannot forward from its store buffer and waits for.
inline std::size_t writeShortName(char* out, std::uint64_t n) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const unsigned digits = decimalDigits(n);
  out[0] = '$';
  char* p = out + 1 + digits;
  *p = '$';
  while (n >= 100) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (n >= 10) {
    std::memcpy(p - 2, kPairs + 2 * n, 2);
  } else {
    p[-1] = static_cast<char>('0' + n);
  }
  return digits + 2;
}

// Symbols are looked up this many finds after they are found: the slot is
// prefetched when a symbol is found, the key's bytes half way.
constexpr std::size_t kAhead = 32;

// Up to this many keys, their bytes stay in the cache between look-ups (a
// few hundred kilobytes of a text whose symbols repeat), and prefetching
// them costs a probe of the table per symbol for nothing: a dump of a
// thousand distinct symbols scans a third faster without it.
constexpr std::uint64_t kKeysKeptInCache = 4096;

// Nor are keys prefetched through a slice that follows one where fewer than
// one symbol in kRareHits was found in the table: on a dump of nearly all
// distinct symbols the probe finds no key for nearly every symbol, walking
// the slots a second time for nothing (a fifth of the scan at 64 MiB),
// while the few symbols met again miss the cache once each.
constexpr std::size_t kRareHits = 8;

// Gaps between symbols of up to kShortGap bytes are copied kGapStep at a time.
constexpr std::size_t kGapStep = 16;
constexpr std::size_t kShortGap = 64;

// The output's first bytes are asked for in huge pages. Fresh memory costs
// most on a virtual machine that hands freed memory back to its host: 4 KiB
// pages came at about 1.3 GB/s there, huge ones several times faster, but a
// huge page now and then stalls while the kernel gathers one, and over
// hundreds of megabytes those stalls cost more than they save (see Pages).
// A bound of a few huge pages keeps the gain where it counts most, on the
// output of a dump of up to some 150 MB, and the stalls few.
constexpr std::size_t kHugeOutput = std::size_t{32} << 20;

// How much of the output is made present at a time, ahead of the scan,
// when no helper does it.
constexpr std::size_t kPopulateStep = std::size_t{256} << 10;

// From kHelperFrom bytes of text on, a second thread makes the fresh pages
// of the output and of the table ahead of the scan (FreshPages); below it
// the fresh memory is a few megabytes, less than the thread's start costs.
// It makes them two huge pages ahead of the output from kFarAheadFrom on,
// one below, where what it makes past the output's end weighs more against
// the file (64 MiB of distinct symbols peaked at 1.49 times the file with
// 4 MiB ahead).
constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kFarAheadFrom = 128 * kMiB;

struct Found {
  std::size_t start;
  std::size_t end;
  std::uint64_t hash;
  std::uint64_t likely;  // the number of the key it will most likely be compared with, or 0
};

template <class Steps, bool kCheckUtf8>
[[gnu::always_inline]] inline CheckedShortening shorten(std::string_view text) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  // Generated dumps get shorter; the output grows by remapping if not. It
  // is filled as the scan goes: in huge pages where the helper makes them
  // (see FreshPages), else its first kHugeOutput bytes in huge pages and
  // the rest in ordinary ones (see kHugeOutput).
  TextBuffer out(size + size / 8 + 64, Pages::ordinary);
  adviseHugePages(out.data(), size >= kHelperFrom ? out.capacity() : std::min(out.capacity(), kHugeOutput));
  std::size_t written = 0;
  std::size_t copied = 0;  // bytes of text before this are in `out`
  SymbolTable table(text);
  // The table's room for the whole text, made present by the helper while
  // the scan goes on with the first table (which grows by itself if it
  // must), and taken once made. Declared before the helper, which makes its
  // pages until it is stopped.
  ZeroedMemory prepared;
  std::size_t preparedSlots = 0;
  std::optional<FreshPages> fresh;
  if (size >= kHelperFrom)
    fresh.emplace(out.data(), out.capacity(), size >= kFarAheadFrom ? 4 * kMiB : 2 * kMiB);
  const auto helping = [&] { return fresh && fresh->running(); };

  const auto emit = [&](const Found& f) {
    const std::uint64_t number = table.numberOf(f.start, f.end, f.hash);
    const std::size_t gap = f.start - copied;
    // Room for the gap copied in whole steps and for the name.
    const std::size_t room = gap + kGapStep + kShortNameRoom;
    if (written + room > out.capacity()) {
      // The output moves: the helper stops making its pages at the old place.
      if (fresh) fresh->stop();
      out.reserve(2 * (written + room));
    }
    char* const to = out.data() + written;
    if (gap <= kShortGap && copied + kShortGap <= size) {
      // The usual gap between symbols, in steps of sixteen bytes, without
      // a call; the bytes past it are overwritten by the name.
      for (std::size_t step = 0; step < gap; step += kGapStep)
        std::memcpy(to + step, data + copied + step, kGapStep);
    } else {
      std::memcpy(to, data + copied, gap);
    }
    written += gap;
    written += writeShortName(out.data() + written, number);
    copied = f.end;
  };

  Found ahead[kAhead];
  std::size_t oldest = 0;
  std::size_t waiting = 0;
  // The search checks the text for UTF-8 as it goes; a slice found to break
  // it ends the scan (see Utf8Progress).
  Utf8Progress utf8{text};
  std::size_t at = 0;
  // Once the first sixteenth is scanned, the table is made as large as the
  // rate of new symbols so far asks for the whole text, so that it is moved
  // once rather than at every doubling. Dumps whose new symbols thin out get
  // too much room, but never more than one key per 64 bytes of text needs
  // (a quarter of the text's size and half as much again); a text that
  // needs more grows by doubling from there. When the first table would
  // grow before the sixteenth (on a dump of one new symbol per 140 bytes it
  // does at the eighteenth) and a sixty-fourth is scanned, the table is
  // sized there, rather than doubled for a few slices first.
  std::size_t sizingPoint = size / 16;
  std::size_t countBefore = 0;  // the keys before the last slice
  std::size_t foundBefore = 0;  // the symbols found before the last slice
  std::size_t found = 0;
  bool prefetchKeys = false;
  std::size_t populated = 0;  // the output's pages before this are present
  for (std::size_t sliceEnd = 0; sliceEnd < size;) {
    const std::size_t sliceKeys = table.count - countBefore;
    countBefore = table.count;
    // The look-ups trail the finds by kAhead, so a slice's new keys and its
    // finds are a little apart: enough to tell a slice of new symbols.
    const std::size_t sliceFinds = found - foundBefore;
    foundBefore = found;
    prefetchKeys = table.count > kKeysKeptInCache &&
                   (sliceFinds - std::min(sliceFinds, sliceKeys)) * kRareHits >= sliceFinds;
    const bool firstTableFull = (table.count + 2 * sliceKeys + kAhead) * 5 > table.slotCount * 4;
    if (sizingPoint > 0 && (at >= sizingPoint || (firstTableFull && at >= size / 64))) {
      const std::uint64_t keys = std::min<std::uint64_t>(table.count * (size / at + 1), size / 64);
      sizingPoint = 0;
      if (!helping()) {
        table.reserve(keys);
      } else if (SymbolTable::slotsFor(keys) > table.slotCount) {
        preparedSlots = SymbolTable::slotsFor(keys);
        prepared = ZeroedMemory(SymbolTable::bytesFor(preparedSlots));
        // The keys' room is made as far as the estimate goes: past it, only
        // if the text has that many keys.
        fresh->makeWhole(prepared.data, SymbolTable::bytesUpTo(preparedSlots, keys));
      }
    }
    // Taken once made, or before then when the first table would otherwise
    // grow within the slice: growing it would clear more fresh memory, for
    // a table the scan then leaves (the pages of the prepared one that are
    // not made yet the scan takes itself). A slice adds at most one key
    // per three bytes, and the look-ups lag kAhead symbols behind.
    if (preparedSlots > 0 &&
        (fresh->wholeMade() || (table.count + kScanSlice / 3 + kAhead) * 5 > table.slotCount * 4)) {
      // A first table that grew past the estimate meanwhile keeps its room.
      if (preparedSlots > table.slotCount)
        table.moveInto(std::exchange(prepared, ZeroedMemory()), preparedSlots);
      preparedSlots = 0;
    }
    sliceEnd = size - sliceEnd > kScanSlice ? sliceEnd + kScanSlice : size;
    if (helping()) {
      fresh->outputReached(written);
    } else if (written + 4 * kScanSlice > populated && populated < out.capacity()) {
      // The output's next pages made present in one call, not a fault each.
      const std::size_t n = std::min(kPopulateStep, out.capacity() - populated);
      populatePages(out.data() + populated, n);
      populated += n;
    }
    while (at < sliceEnd) {
      const std::size_t start = findSymbolStart<Steps, kCheckUtf8>(data, at, sliceEnd, size, utf8);
      if (start == sliceEnd) {
        at = sliceEnd;
        break;
      }
      const ScannedSymbol symbol = scanSymbol<Steps>(data, start, size);
      // The slot's cache line and the next: a look-up of a key that is not
      // there (nearly every one, on a dump of distinct symbols) walks about
      // three slots, past the end of the first line now and then.
      const auto* const home = reinterpret_cast<const char*>(table.home(symbol.hash));
      __builtin_prefetch(home);
      __builtin_prefetch(home + 64);
      if (waiting == kAhead) {
        emit(ahead[oldest]);
        oldest = (oldest + 1) % kAhead;
        --waiting;
      }
      ahead[(oldest + waiting) % kAhead] = {start, symbol.end, symbol.hash, 0};
      ++waiting;
      ++found;
      // Half way, the slots are in the cache: the likely key's entry is
      // fetched; three quarters of the way, that entry gives its bytes.
      if (prefetchKeys && waiting > kAhead / 2) {
        Found& half = ahead[(oldest + waiting - 1 - kAhead / 2) % kAhead];
        half.likely = table.likelyNumber(half.hash);
        if (half.likely != 0) __builtin_prefetch(&table.keys[half.likely - 1]);
      }
      if (waiting > 3 * kAhead / 4) {
        const Found& late = ahead[(oldest + waiting - 1 - 3 * kAhead / 4) % kAhead];
        if (late.likely != 0) {
          const char* const key = table.keyOf(late.likely);
          // Every cache line the comparison will read: keys run to a few hundred bytes.
          const std::size_t length = late.end - late.start;
          for (std::size_t line = 0; line < length; line += 64) __builtin_prefetch(key + line);
          __builtin_prefetch(key + length - 1);
        }
      }
      at = symbol.end;
    }
    if constexpr (kCheckUtf8) {
      if (utf8.bad != SIZE_MAX) return {TextBuffer(), utf8.bad};
    }
  }
  for (; waiting > 0; --waiting, oldest = (oldest + 1) % kAhead) emit(ahead[oldest]);
  if (fresh) fresh->stop();
  out.reserve(written + (size - copied));
  if (size > copied) std::memcpy(out.data() + written, data + copied, size - copied);
  out.resize(written + (size - copied));
  return {std::move(out), size};
}

}  // namespace

SymbolTable::SymbolTable(std::string_view t) : text(t) {
  slotCount = firstSlotCount(t.size());
  memory = ZeroedMemory(bytesFor(slotCount));
  slots = static_cast<Slot*>(memory.data);
  keys = slots + slotCount;  // the same words: Key and Slot are both 64 bits
}

void SymbolTable::reserve(std::uint64_t wanted) {
  // Room for half as many keys again, so that a table sized from an
  // estimate ends about two thirds full.
  const std::size_t n = slotsFor(wanted);
  if (n > slotCount) moveInto(ZeroedMemory(bytesFor(n)), n);
}

void SymbolTable::moveInto(ZeroedMemory grown, std::size_t n) {
  // The keys keep their numbers; every slot is placed by the hash bits it
  // and its key keep. A slot's place grows with those bits in both tables,
  // so both are walked nearly in order.
  Slot* const moved = static_cast<Slot*>(grown.data);
  Key* const movedKeys = moved + n;
  std::memcpy(movedKeys, keys, count * sizeof(Key));
  for (std::size_t k = 0; k < slotCount; ++k) {
    const Slot slot = slots[k];
    if (slot == 0) continue;
    const std::uint64_t kept = ((keys[(slot & kLowMask) - 1] >> kOffsetBits) << 24) | (slot >> kOffsetBits);
    std::size_t j = placeOf(kept, n);
    while (moved[j] != 0) j = j + 1 == n ? 0 : j + 1;
    moved[j] = slot;
  }
  memory = std::move(grown);
  slots = moved;
  keys = movedKeys;
  slotCount = n;
}

std::uint64_t SymbolTable::likelyNumber(std::uint64_t hash) const {
  // The slots' bits only: the key's entry, which holds the rest, is what
  // this is for fetching.
  const std::uint64_t kept = keptBits(hash);
  const std::uint64_t tag = slotBits(kept);
  for (std::size_t i = placeOf(kept, slotCount); slots[i] != 0; i = next(i)) {
    if ((slots[i] & ~kLowMask) == tag) return slots[i] & kLowMask;
  }
  return 0;
}

const char* SymbolTable::keyOf(std::uint64_t number) const {
  return text.data() + (keys[number - 1] & kLowMask);
}

std::uint64_t SymbolTable::numberOf(std::size_t start, std::size_t end, std::uint64_t hash) {
  const std::uint64_t kept = keptBits(hash);
  const std::uint64_t tag = slotBits(kept);
  const std::uint64_t keyTag = keyBits(kept);
  const std::size_t length = end - start;
  for (std::size_t i = placeOf(kept, slotCount);; i = next(i)) {
    Slot& slot = slots[i];
    if (slot == 0) {
      keys[count] = keyTag | start;
      const std::uint64_t number = ++count;
      slot = tag | number;
      // At most four fifths full: linear probing slows down fast beyond.
      if (count * 5 > slotCount * 4) reserve(count * 2);
      return number;
    }
    if ((slot & ~kLowMask) != tag) continue;
    const std::uint64_t number = slot & kLowMask;
    const Key key = keys[number - 1];
    if ((key & ~kLowMask) != keyTag) continue;
    // The key is a symbol earlier in the text: the same bytes, and its run
    // of identifier bytes ends where this symbol's does.
    const char* const bytes = text.data() + (key & kLowMask);
    if (sameBytes(bytes, text.data() + start, length) &&
        !isIdentifierChar(static_cast<unsigned char>(bytes[length])))
      return number;
  }
}

namespace {

template <bool kCheckUtf8>
CheckedShortening shortenWith(std::string_view text, ScanSteps steps) {
  return steps == ScanSteps::plain ? shorten<PlainSteps, kCheckUtf8>(text)
                                   : shorten<BaselineSteps, kCheckUtf8>(text);
}

}  // namespace

CheckedShortening doReplaceCheckingUtf8(std::string_view text, ScanSteps steps) {
  return shortenWith<true>(text, steps);
}

std::string doReplace(std::string_view text, ScanSteps steps) {
  return std::string(shortenWith<false>(text, steps).text.view());
}

}  // namespace sweep
