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

// The same walk over one stretch of `text`, so that a pass can check a slice
// just before it scans it: the sequences that begin in [from, to) are
// checked, one that begins before `to` whole (its bytes past `to` too).
// `from` is where a character begins: 0, the `next` of the stretch before,
// or any later byte that ends a run of ASCII bytes the caller has seen.
// Walking stretches that leave out only ASCII bytes, in order, finds what
// findInvalidUtf8 finds.
struct Utf8Walk {
  bool valid;
  // valid: where the next stretch begins (at least `to`, at most `to` + 3);
  // else the first byte that breaks UTF-8.
  std::size_t next;
};
Utf8Walk checkUtf8Stretch(std::string_view text, std::size_t from, std::size_t to);

// The code point that begins at `at` in valid UTF-8 text, and its length.
struct DecodedCodePoint {
  char32_t codePoint;
  std::size_t length;
};
DecodedCodePoint decodeAt(std::string_view text, std::size_t at);
// The code point that ends at `at` (at > 0) in valid UTF-8 text.
DecodedCodePoint decodeBefore(std::string_view text, std::size_t at);

}  // namespace sweep
