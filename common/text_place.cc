// Line, column and excerpt of a place in a text, for failure reports.
#include "common/text_place.h"

#include <algorithm>

#include "common/utf8.h"

namespace sweep {
namespace {

// How much of a long line the excerpt shows on either side of the place.
constexpr std::size_t kContextBytes = 60;

std::size_t lineStart(std::string_view text, std::size_t at) {
  const std::size_t lf = text.rfind('\n', at == 0 ? 0 : at - 1);
  if (at == 0 || lf == std::string_view::npos) return 0;
  return lf + 1;
}

// Length of the valid UTF-8 character at `at`, or 0 when none begins there.
std::size_t characterLength(std::string_view text, std::size_t at) {
  const std::size_t cut = std::min(text.size(), at + 4);
  const std::string_view piece = text.substr(at, cut - at);
  const std::size_t bad = findInvalidUtf8(piece);
  if (bad == 0) return 0;
  return decodeAt(piece, 0).length <= bad ? decodeAt(piece, 0).length : 0;
}

void appendShown(std::string& line, std::string& caretPad, std::string_view text, std::size_t from,
                 std::size_t to, bool pad) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t i = from;
  while (i < to) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80 ? 1 : characterLength(text, i);
    if (b == '\t') {
      line += '\t';
      if (pad) caretPad += '\t';
    } else if (b >= 0x20 && b != 0x7F && length != 0) {
      line.append(text.substr(i, length));
      if (pad) caretPad += ' ';
    } else {
      length = 1;
      const char escaped[] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
      line.append(escaped, 4);
      if (pad) caretPad.append(4, ' ');
    }
    i += length;
  }
}

}  // namespace

LineColumn lineColumnAt(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  const std::size_t start = lineStart(text, at);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(
                                   text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
  // A valid line, the usual case, is counted in one pass: every byte but a
  // continuation byte begins a character. Only a line holding invalid bytes
  // is walked character by character, which on a line of many megabytes
  // would take a second.
  const std::string_view before = text.substr(start, at - start);
  std::size_t column = 1;
  if (findInvalidUtf8(before) == before.size()) {
    for (const char c : before) column += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return {line, column};
  }
  for (std::size_t i = start; i < at;) {
    const std::size_t length = characterLength(text, i);
    i += length == 0 ? 1 : length;
    ++column;
  }
  return {line, column};
}

std::string excerptAt(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  std::size_t start = lineStart(text, at);
  std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  if (end > start && text[end - 1] == '\r') --end;
  std::string line = "  ";
  std::string caret = "  ";
  if (at - start > kContextBytes) {
    start = at - kContextBytes;
    // Begin on a character boundary, so that the shown text stays readable.
    while (start < at && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    line += "...";
    caret += "   ";
  }
  bool cutEnd = false;
  if (end > at && end - at > kContextBytes) {
    end = at + kContextBytes;
    while (end > at && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    cutEnd = true;
  }
  appendShown(line, caret, text, start, at, true);
  appendShown(line, caret, text, at, std::max(at, end), false);
  if (cutEnd) line += "...";
  return line + "\n" + caret + "^\n";
}

}  // namespace sweep
