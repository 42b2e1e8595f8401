// The shortening scan. A short name begins and ends with "$", which is no
// identifier byte, so no "_D" can form across it: replacing symbols left to
// right in one scan, appending to one output, is the whole algorithm.
#include "symshrink/symbols.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace sweep {
namespace {

inline std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
  return (h << 27) | (h >> 37);
}

// Spreads every bit of `h` over the low ones, which pick the table slot.
inline std::uint64_t finish(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

// For each of the eight bytes of `w`, the high bit set when the byte is an
// identifier byte: a letter (either case, folded by 0x20), a digit or "_".
// Bytes of 0x80 and above never are.
inline std::uint64_t identifierBytes(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  const std::uint64_t ascii = ~w & high;
  const std::uint64_t x = w & ~high;  // each byte below 0x80, so no carries cross bytes
  const auto between = [&](std::uint64_t v, unsigned lo, unsigned hi) {
    return (v + ones * (0x80 - lo)) & ~(v + ones * (0x7F - hi)) & high;
  };
  const std::uint64_t letter = between(x | ones * 0x20, 'a', 'z');
  const std::uint64_t digit = between(x, '0', '9');
  const std::uint64_t underscore = between(x, '_', '_');
  return (letter | digit | underscore) & ascii;
}

static_assert(std::endian::native == std::endian::little, "the word scan reads bytes in little-endian order");

struct ScannedSymbol {
  std::size_t end;
  std::uint64_t hash;
};

// The symbol that begins at `start`: where its run of identifier bytes ends,
// and the hash of its bytes, found together eight bytes a step. Past the end
// of the text the word is padded with zero bytes, which end every run, so
// equal symbols always give equal words and equal hashes.
inline ScannedSymbol scanSymbol(const char* data, std::size_t start, std::size_t size) {
  std::uint64_t h = 0x8bb84b93962eacc9ULL;
  std::size_t at = start;
  for (;;) {
    std::uint64_t w = 0;
    if (size - at >= 8) {
      w = load64(data + at);
    } else {
      std::memcpy(&w, data + at, size - at);
    }
    const std::uint64_t stops = ~identifierBytes(w) & 0x8080808080808080ULL;
    if (stops == 0) {
      h = mix(h, w);
      at += 8;
      continue;
    }
    const auto kept = static_cast<unsigned>(std::countr_zero(stops)) / 8;  // bytes before the stop
    at += kept;
    h = mix(h, kept == 0 ? 0 : w & (~0ULL >> (64 - 8 * kept)));
    return {at, finish(h ^ (at - start))};
  }
}

std::size_t roundUpToPowerOfTwo(std::size_t n) {
  std::size_t p = 1024;
  while (p < n) p *= 2;
  return p;
}

constexpr unsigned kIndexBits = 40;  // more keys than this would need a text of terabytes
constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kIndexBits) - 1;

inline std::uint64_t tagOf(std::uint64_t hash) { return hash >> kIndexBits; }

}  // namespace

SymbolTable::SymbolTable(std::size_t expected) : slots(roundUpToPowerOfTwo(expected * 2)) {
  keys.reserve(expected);
}

const char* SymbolTable::likelyKey(std::uint64_t hash) const {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = hash & mask; slots[i] != 0; i = (i + 1) & mask) {
    if ((slots[i] >> kIndexBits) == tagOf(hash)) return keys[(slots[i] & kIndexMask) - 1].data();
  }
  return nullptr;
}

std::uint64_t SymbolTable::numberOf(std::string_view symbol, std::uint64_t hash) {
  std::size_t mask = slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots[i];
    if (slot == 0) {
      keys.push_back(symbol);
      slots[i] = (tagOf(hash) << kIndexBits) | keys.size();
      if (keys.size() * 2 > slots.size()) {
        // Keep the table at most half full: grow and re-place every key. The
        // full hash is not kept, so it is computed again from the key.
        std::vector<std::uint64_t> grown(slots.size() * 2);
        mask = grown.size() - 1;
        for (std::size_t k = 0; k < keys.size(); ++k) {
          const std::uint64_t h = scanSymbol(keys[k].data(), 0, keys[k].size()).hash;
          std::size_t j = h & mask;
          while (grown[j] != 0) j = (j + 1) & mask;
          grown[j] = (tagOf(h) << kIndexBits) | (k + 1);
        }
        slots.swap(grown);
      }
      return keys.size();
    }
    if ((slot >> kIndexBits) == tagOf(hash) && keys[(slot & kIndexMask) - 1] == symbol)
      return slot & kIndexMask;
  }
}

std::string doReplace(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // Generated dumps hold about one symbol per hundred bytes.
  SymbolTable table(text.size() / 128);
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t copied = 0;  // bytes of text before this are in `out`
  std::size_t at = 0;

  // Symbols are found a batch ahead of their lookups, and the table slots
  // they need are prefetched, so that the memory waits of one batch overlap.
  struct Found {
    std::size_t start;
    std::size_t end;
    std::uint64_t hash;
  };
  constexpr std::size_t kBatch = 32;
  Found batch[kBatch];
  for (;;) {
    std::size_t count = 0;
    while (count < kBatch && at + 1 < size) {
      const void* hit = std::memchr(data + at, '_', size - at - 1);
      if (hit == nullptr) {
        at = size;
        break;
      }
      const auto start = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
      if (data[start + 1] != 'D') {
        at = start + 1;
        continue;
      }
      const ScannedSymbol symbol = scanSymbol(data, start, size);
      __builtin_prefetch(table.home(symbol.hash));
      batch[count++] = {start, symbol.end, symbol.hash};
      at = symbol.end;
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (const char* key = table.likelyKey(batch[k].hash)) __builtin_prefetch(key);
    }
    for (std::size_t k = 0; k < count; ++k) {
      const Found& f = batch[k];
      const std::uint64_t number = table.numberOf(text.substr(f.start, f.end - f.start), f.hash);
      out.append(data + copied, f.start - copied);
      char name[24];
      name[0] = '$';
      char* last = std::to_chars(name + 1, name + sizeof name - 1, number).ptr;
      *last++ = '$';
      out.append(name, static_cast<std::size_t>(last - name));
      copied = f.end;
    }
    if (count < kBatch) break;
  }
  out.append(data + copied, size - copied);
  return out;
}

}  // namespace sweep
