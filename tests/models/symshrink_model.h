// The slow model of symbol shortening: find the first "_D" of the whole
// text, replace that symbol, start over on the new text. Quadratic, and
// obviously what is meant.
#pragma once

#include <map>
#include <string>

#include "symshrink/symbols.h"

namespace sweep::model {

inline std::string replaceSymbols(std::string text) {
  std::map<std::string, long long> table;
  long long counter = 0;
  for (std::size_t start = text.find("_D"); start != std::string::npos; start = text.find("_D")) {
    std::size_t end = start;
    while (end < text.size() && isIdentifierChar(static_cast<unsigned char>(text[end]))) ++end;
    const std::string symbol = text.substr(start, end - start);
    auto it = table.find(symbol);
    if (it == table.end()) it = table.emplace(symbol, ++counter).first;
    text = text.substr(0, start) + "$" + std::to_string(it->second) + "$" + text.substr(end);
  }
  return text;
}

// The same result in one left-to-right walk, byte by byte, for texts too
// large for the restarting loop: a short name holds no identifier byte, so
// the next "_D" is always found after the symbol replaced last.
inline std::string replaceSymbolsLeftToRight(const std::string& text) {
  std::map<std::string, long long> table;
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, 2, "_D") != 0) {
      out += text[at++];
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && isIdentifierChar(static_cast<unsigned char>(text[end]))) ++end;
    const auto it = table.emplace(text.substr(at, end - at), static_cast<long long>(table.size()) + 1).first;
    out += '$';
    out += std::to_string(it->second);
    out += '$';
    at = end;
  }
  return out;
}

}  // namespace sweep::model
