// The word characters that decide where a whole word begins and ends:
// Alphabetic, or General Category Mn, Mc, Me, Nd or Pc, as of Unicode 6.0.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/utf8.h"
#include "deadsweep/character_rules.h"

namespace sweep {

bool wordCharacter(char32_t codePoint);

// True when the byte at `at` begins a word character (decoded whole).
inline bool wordCharacterAt(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return isNameByte(b);
  return wordCharacter(decodeAt(text, at).codePoint);
}

}  // namespace sweep
