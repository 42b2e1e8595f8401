// Places in a text as a user reads them: line and column, and the offending
// line with a caret under the place, the way compilers show them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sweep {

struct LineColumn {
  std::size_t line;    // 1-based
  std::size_t column;  // 1-based, counted in characters
};

// Line and column of byte offset `at`. Bytes before `at` on its line that are
// not valid UTF-8 count as one column each.
LineColumn lineColumnAt(std::string_view text, std::size_t at);

// Two lines: the line that holds `at` (cut around the place when it is long)
// and a caret under the place, each ended by a line feed and indented by two
// blanks. Bytes that are not valid UTF-8 or not printable are shown as \xNN.
std::string excerptAt(std::string_view text, std::size_t at);

}  // namespace sweep
