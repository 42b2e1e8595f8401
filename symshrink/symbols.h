// symshrink's pass: every mangled symbol, "_D" and the identifier bytes that
// follow it, becomes "$N$", numbered 1, 2, 3... in the order in which the
// distinct symbols first appear; the same symbol always gets the same number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Symbol to its number. Keys are views into the text being shortened, which
// outlives the table.
using SymbolTable = std::unordered_map<std::string_view, std::uint64_t>;

// One left-to-right scan. The numbers count with 64 bits, so no text has more
// distinct symbols than can be numbered.
std::string doReplace(std::string_view text);

}  // namespace sweep
