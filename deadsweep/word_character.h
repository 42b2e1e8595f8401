// The word characters that decide where a whole word begins and ends:
// Alphabetic, or General Category Mn, Mc, Me, Nd or Pc, as of Unicode 6.0.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/utf8.h"

namespace sweep {

bool wordCharacter(char32_t codePoint);

// The 63 ASCII bytes A-Z, a-z, 0-9 and "_" that declared names are made of.
// Within ASCII they are exactly the word characters.
constexpr bool isNameByte(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// True when the byte at `at` begins a word character (decoded whole).
inline bool wordCharacterAt(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return isNameByte(b);
  return wordCharacter(decodeAt(text, at).codePoint);
}

}  // namespace sweep
