// The shortening scan. A short name begins and ends with "$", which is no
// identifier byte, so no "_D" can form across it: replacing symbols left to
// right in one scan, appending to one output, is the whole algorithm.
#include "symshrink/symbols.h"

#include <charconv>
#include <cstring>

namespace sweep {

std::string doReplace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  SymbolTable table;
  std::uint64_t counter = 0;
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t copied = 0;  // bytes of text before this are in `out`
  std::size_t at = 0;
  while (at + 1 < size) {
    const void* found = std::memchr(data + at, '_', size - at - 1);
    if (found == nullptr) break;
    const auto start = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    if (data[start + 1] != 'D') {
      at = start + 1;
      continue;
    }
    std::size_t end = start + 2;
    while (end < size && isIdentifierChar(static_cast<unsigned char>(data[end]))) ++end;
    const auto [entry, isNew] = table.try_emplace(text.substr(start, end - start), counter + 1);
    if (isNew) ++counter;
    out.append(data + copied, start - copied);
    char name[24];
    name[0] = '$';
    char* last = std::to_chars(name + 1, name + sizeof name - 1, entry->second).ptr;
    *last++ = '$';
    out.append(name, static_cast<std::size_t>(last - name));
    copied = at = end;
  }
  out.append(data + copied, size - copied);
  return out;
}

}  // namespace sweep
