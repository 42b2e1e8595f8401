// symshrink's pass: every mangled symbol, "_D" and the identifier bytes that
// follow it, becomes "$N$", numbered 1, 2, 3... in the order in which the
// distinct symbols first appear; the same symbol always gets the same number.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/huge_pages.h"
#include "common/text_buffer.h"

namespace sweep {

namespace detail {
struct IdentifierTable {
  bool byte[256];
};
constexpr IdentifierTable makeIdentifierTable() {
  IdentifierTable t{};
  for (int c = 0; c < 256; ++c) {
    t.byte[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return t;
}
inline constexpr IdentifierTable kIdentifierTable = makeIdentifierTable();
}  // namespace detail

// The 63 identifier bytes: "_", 0-9, a-z, A-Z. No byte of 0x80 or above.
inline bool isIdentifierChar(unsigned char b) { return detail::kIdentifierTable.byte[b]; }

// Symbol to its number: an open-addressing hash table whose keys are symbols
// of the one text being shortened, held as their offsets in it. A slot is
// eight bytes: 24 bits of the key's hash (not those that place it) and its
// number, so that a look-up of a new symbol (nearly every one, on a dump of
// distinct symbols) walks one cache line. The keys are held by number, in
// the order they were entered: each its offset and the other 24 of the 48
// hash bits the table keeps, so that a look-up goes from a slot whose bits
// match to the key's bytes, and the table grows without hashing a key again. The keys come
// after the slots in the same memory, and are written front to back, so
// their pages are touched only as far as there are keys. The slot count is
// not held to a power of two, so a table sized from an estimate takes no
// more room than it needs.
struct SymbolTable {
  using Slot = std::uint64_t;  // 0: empty; else (hash bits 0-23 << 40) | number
  using Key = std::uint64_t;   // (hash bits 24-47 << 40) | offset

  std::string_view text;
  ZeroedMemory memory;
  Slot* slots = nullptr;
  Key* keys = nullptr;        // keys[number - 1]
  std::size_t slotCount = 0;  // any count: a place is taken from the hash by a multiplication
  std::uint64_t count = 0;

  // The first place to look for a key whose kept hash bits are `kept`, in a
  // table of `n` slots: the top 32 of the 48 bits scaled to the count.
  static std::size_t placeOf(std::uint64_t kept, std::size_t n) { return ((kept >> 16) * n) >> 32; }
  std::size_t next(std::size_t i) const { return i + 1 == slotCount ? 0 : i + 1; }

  explicit SymbolTable(std::string_view text);
  // Room for `keys` keys in all without growing.
  void reserve(std::uint64_t keys);
  // The slots that room for `keys` keys takes.
  static std::size_t slotsFor(std::uint64_t keys) { return keys + keys / 2; }
  // The bytes a table of `n` slots takes with room for the keys it holds
  // before it grows, and the bytes of that up to its `keys`-th key.
  static std::size_t bytesFor(std::size_t n) { return n * sizeof(Slot) + (n * 4 / 5 + 2) * sizeof(Key); }
  static std::size_t bytesUpTo(std::size_t n, std::uint64_t keys) {
    return n * sizeof(Slot) + std::min<std::size_t>(keys, n * 4 / 5 + 2) * sizeof(Key);
  }
  // Moves every key into `memory`, zeroed room of bytesFor(n), n > slotCount.
  void moveInto(ZeroedMemory memory, std::size_t n);
  // Where a look-up of `hash` begins, for prefetching ahead of it.
  const Slot* home(std::uint64_t hash) const { return &slots[placeOf(hash >> 16, slotCount)]; }
  // The number of the key a look-up of `hash` will most likely compare with,
  // or 0, so that its entry and then its bytes can be prefetched first.
  std::uint64_t likelyNumber(std::uint64_t hash) const;
  const char* keyOf(std::uint64_t number) const;
  // The number of the symbol text[start, end) whose hash is `hash`, entering
  // it with the next number when it is new.
  std::uint64_t numberOf(std::size_t start, std::size_t end, std::uint64_t hash);
};

// The scan goes over the text in slices of this many bytes; the output's
// pages are made present and a failed UTF-8 check is acted on slice by slice.
inline constexpr std::size_t kScanSlice = std::size_t{16} * 1024;

// From this size of text on, a second thread makes the scan's fresh pages
// ahead of it (see FreshPages).
inline constexpr std::size_t kHelperFrom = std::size_t{8} << 20;

// The shortened text, or where the text first breaks UTF-8.
struct CheckedShortening {
  TextBuffer text;  // the result, when firstInvalid is the input's size
  std::size_t firstInvalid;
};

// The byte tests the scan takes, sixteen bytes a step: the x86-64
// baseline's vector compares (a plain loop elsewhere), or a plain loop. Both
// give the same result; the tests run each.
enum class ScanSteps { baseline, plain };

// One left-to-right scan that also checks the text for UTF-8 as findInvalidUtf8
// does: the search for symbols walks the exact check over each sixteen bytes
// of it that hold a byte of 0x80 or above; the scan stops at the end of the
// slice that holds the first bad byte. A
// table keeps offsets and numbers in 40 bits each, so any text below 1 TiB
// (far more than fits in memory) is shortened whole: it cannot hold more
// distinct symbols than can be numbered.
CheckedShortening doReplaceCheckingUtf8(std::string_view text, ScanSteps steps = ScanSteps::baseline);

// The same scan over any bytes, without the check.
std::string doReplace(std::string_view text, ScanSteps steps = ScanSteps::baseline);

}  // namespace sweep
