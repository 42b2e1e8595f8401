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

// True when the byte at `at` begins a word character (decoded whole).
inline bool wordCharacterAt(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return isNameByte(b);
  return wordCharacter(decodeAt(text, at).codePoint);
}

// Calls f(begin, end) for every token of `text`, in order.
template <class F>
void forEachToken(std::string_view text, F&& f) {
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80 && !isNameByte(b)) {
      ++i;
      continue;
    }
    // A word run starts here, or a non-ASCII character that is no word one.
    const std::size_t begin = i;
    bool ascii = true;
    while (i < size) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c < 0x80) {
        if (!isNameByte(c)) break;
        ++i;
        continue;
      }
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
