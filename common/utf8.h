// UTF-8 well-formedness (Unicode, RFC 3629) and whole code point decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sweep {

// Offset of the first byte that breaks well-formed UTF-8, or text.size() when
// the whole text is valid. A sequence cut short by the end of the text breaks
// at its lead byte. U+0000, U+FEFF, U+FFFE and U+FFFF are valid.
std::size_t findInvalidUtf8(std::string_view text);

// The code point that begins at `at` in valid UTF-8 text, and its length.
struct DecodedCodePoint {
  char32_t codePoint;
  std::size_t length;
};
DecodedCodePoint decodeAt(std::string_view text, std::size_t at);
// The code point that ends at `at` (at > 0) in valid UTF-8 text.
DecodedCodePoint decodeBefore(std::string_view text, std::size_t at);

}  // namespace sweep
