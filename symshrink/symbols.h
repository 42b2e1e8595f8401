// symshrink's pass: every mangled symbol, "_D" and the identifier bytes that
// follow it, becomes "$N$", numbered 1, 2, 3... in the order in which the
// distinct symbols first appear; the same symbol always gets the same number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Symbol to its number: an open-addressing hash table whose keys are
// stretches of the text being shortened, which outlives the table. Numbers
// are given in order of first appearance, so symbol N is keys[N - 1]. A slot
// is one word: the index into `keys` and 24 bits of the key's hash, so that a
// probe looks at a key's bytes only when those bits agree. The slots of a
// 64 MB text fit in a few megabytes, which is what keeps the scan fast.
struct SymbolTable {
  std::vector<std::uint64_t> slots;  // 0: empty; else (hash tag << 40) | (index + 1)
  std::vector<std::string_view> keys;

  explicit SymbolTable(std::size_t expected);
  // Where a lookup of `hash` begins, for prefetching ahead of it.
  const std::uint64_t* home(std::uint64_t hash) const { return &slots[hash & (slots.size() - 1)]; }
  // The key a lookup of `hash` will most likely compare with, if any, so that
  // its bytes can be prefetched first.
  const char* likelyKey(std::uint64_t hash) const;
  // The number of `symbol` (whose hash is `hash`), entering it with the next
  // number when it is new.
  std::uint64_t numberOf(std::string_view symbol, std::uint64_t hash);
};

// One left-to-right scan. The numbers count with 64 bits, so no text has more
// distinct symbols than can be numbered.
std::string doReplace(std::string_view text);

}  // namespace sweep
