// The slow model of UTF-8 validation: decode each code point by its bit
// pattern and reject what the definition rejects (overlong forms,
// surrogates, above U+10FFFF, truncation, stray continuation bytes).
#pragma once

#include <cstddef>
#include <string_view>

namespace sweep::model {

inline std::size_t findInvalidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t n;
    char32_t cp;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead >> 5) == 0x6) {
      n = 2;
      cp = lead & 0x1F;
    } else if ((lead >> 4) == 0xE) {
      n = 3;
      cp = lead & 0x0F;
    } else if ((lead >> 3) == 0x1E) {
      n = 4;
      cp = lead & 0x07;
    } else {
      return i;
    }
    if (i + n > s.size()) return i;
    for (std::size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (b & 0x3F);
    }
    const char32_t minimum = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += n;
  }
  return s.size();
}

}  // namespace sweep::model
