// Whole-word search of a name, with the boundary decided on decoded
// characters: a non-ASCII letter or mark next to a name joins it to a longer
// word, a non-ASCII space or symbol does not.
#include "deadsweep/word_occurrences.h"

#include "common/utf8.h"
#include "deadsweep/word_character.h"

namespace sweep {
namespace {

bool wordBefore(std::string_view text, std::size_t at) {
  return at > 0 && wordCharacter(decodeBefore(text, at).codePoint);
}

bool wordAfter(std::string_view text, std::size_t at) {
  return at < text.size() && wordCharacterAt(text, at);
}

}  // namespace

bool isWordBoundary(std::string_view text, std::size_t at) {
  return wordBefore(text, at) != wordAfter(text, at);
}

std::vector<WordOccurrence> findWordOccurrences(std::string_view text, std::string_view name) {
  std::vector<WordOccurrence> found;
  std::size_t from = 0;
  for (std::size_t p = text.find(name, from); p != std::string_view::npos; p = text.find(name, from)) {
    const std::size_t e = p + name.size();
    if (!wordBefore(text, p) && !wordAfter(text, e)) {
      found.push_back({p, e, text.substr(0, p), text.substr(e)});
      from = e;
    } else {
      from = p + 1;
    }
  }
  return found;
}

}  // namespace sweep
