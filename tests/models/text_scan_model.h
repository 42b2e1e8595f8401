// The slow model of the token and candidate scans: byte by byte, a plain
// search for the prefix, each character decoded where it is not ASCII.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "common/utf8.h"
#include "deadsweep/text_scan.h"
#include "deadsweep/word_character.h"

namespace sweep::model {

// (begin, end) of every maximal run of word characters that holds ASCII
// name bytes only.
inline std::vector<std::pair<std::size_t, std::size_t>> tokens(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const DecodedCodePoint d = decodeAt(text, i);
    if (!wordCharacter(d.codePoint)) {
      i += d.length;
      continue;
    }
    const std::size_t begin = i;
    bool ascii = true;
    while (i < text.size()) {
      const DecodedCodePoint c = decodeAt(text, i);
      if (!wordCharacter(c.codePoint)) break;
      ascii = ascii && c.codePoint < 0x80;
      i += c.length;
    }
    if (ascii) out.emplace_back(begin, i);
  }
  return out;
}

// Every place of `prefix` followed by a name byte, with the greedy
// declaration scan's verdict: it resumes right after each name it yields.
inline std::vector<Candidate> candidates(std::string_view text, std::string_view prefix) {
  std::vector<Candidate> found;
  std::size_t resume = 0;
  for (std::size_t p = text.find(prefix); p != std::string_view::npos; p = text.find(prefix, p + 1)) {
    const std::size_t nameBegin = p + prefix.size();
    std::size_t nameEnd = nameBegin;
    while (nameEnd < text.size() && isNameByte(static_cast<unsigned char>(text[nameEnd]))) ++nameEnd;
    if (nameEnd == nameBegin) continue;
    const bool declaration = p >= resume;
    if (declaration) resume = nameEnd;
    const bool token = nameEnd == text.size() || !wordCharacterAt(text, nameEnd);
    found.push_back({p, nameBegin, nameEnd, declaration, token});
  }
  return found;
}

}  // namespace sweep::model
