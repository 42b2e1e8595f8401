// The greedy declaration scan.
#include "deadsweep/declarations.h"

#include <string>

#include "deadsweep/word_character.h"

namespace sweep {

Declaration nextDeclaration(std::string_view text, std::string_view keyword, std::size_t from) {
  const std::string prefix = std::string(keyword) + ' ';
  // A hit with no name byte after its blank, as in "function (a)", is passed over, and the search
  // goes on one byte further.
  for (std::size_t p = text.find(prefix, from); p != std::string_view::npos; p = text.find(prefix, p + 1)) {
    std::size_t end = p + prefix.size();
    while (end < text.size() && isNameByte(static_cast<unsigned char>(text[end]))) ++end;
    if (end > p + prefix.size()) {
      // Both views point into `text`, not into the local `prefix`, so they last as long as the
      // caller's bytes.
      return {p, text.substr(p, end - p), text.substr(p + prefix.size(), end - p - prefix.size())};
    }
  }
  return {std::string_view::npos, {}, {}};
}

std::vector<Declaration> findDeclarations(std::string_view text, std::string_view keyword) {
  std::vector<Declaration> found;
  // "var a var b" gives offset 0, then resumes at 5 and finds 6.
  for (Declaration d = nextDeclaration(text, keyword, 0); d.begin != std::string_view::npos;
       d = nextDeclaration(text, keyword, d.begin + d.hit.size())) {
    found.push_back(d);
  }
  return found;
}

}  // namespace sweep
