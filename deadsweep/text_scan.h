// One scan of a stretch of text for what the fast passes keep count of: the
// tokens (maximal runs of word characters that hold ASCII name bytes only,
// exactly the places a name can stand as a whole word) and the candidates
// (a keyword, one blank and a name), each flagged with whether the greedy
// declaration scan yields it or skips it inside an earlier match's name.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "deadsweep/word_character.h"

namespace sweep {

struct Candidate {
  std::size_t begin;      // the keyword's first byte
  std::size_t nameBegin;  // right after the blank
  std::size_t nameEnd;    // the name is the longest run of name bytes
  bool declaration;       // yielded by the declaration scan (not skipped)
  bool token;             // the name is a whole word there, so a declaring occurrence
};

// Every candidate of `prefix` ("function " or "var ") in `text`, in order. The
// text is taken as a whole: its ends count as non-word characters.
std::vector<Candidate> findCandidates(std::string_view text, std::string_view prefix);

namespace detail {
// 0: an ASCII byte outside the name class; 1: a name byte; 2: a byte of a
// multi-byte character.
struct ByteClasses {
  unsigned char of[256];
};
constexpr ByteClasses makeByteClasses() {
  ByteClasses t{};
  for (int c = 0; c < 256; ++c) {
    t.of[c] = c >= 0x80 ? 2 : isNameByte(static_cast<unsigned char>(c)) ? 1 : 0;
  }
  return t;
}
inline constexpr ByteClasses kByteClasses = makeByteClasses();
}  // namespace detail

// Calls f(begin, end) for every token of `text`, in order.
template <class F>
void forEachToken(std::string_view text, F&& f) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const classOf = detail::kByteClasses.of;
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    if (classOf[bytes[i]] == 0) {
      ++i;
      continue;
    }
    // A word run starts here, or a non-ASCII character that is no word one.
    const std::size_t begin = i;
    bool ascii = true;
    for (;;) {
      while (i < size && classOf[bytes[i]] == 1) ++i;
      if (i == size || classOf[bytes[i]] == 0) break;
      const DecodedCodePoint d = decodeAt(text, i);
      if (!wordCharacter(d.codePoint)) break;
      ascii = false;
      i += d.length;
    }
    if (i == begin) {
      i += decodeAt(text, i).length;  // a non-ASCII non-word character
    } else if (ascii) {
      f(begin, i);
    }
  }
}

}  // namespace sweep
