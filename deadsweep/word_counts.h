// WordCounts: the count of every token (whole word of name bytes) of up to
// kLongest bytes in the live text, whatever its name, so that a name that a
// cut forms at its seam, which the counts so far never looked for, is
// counted without going over the text again. It is made once, from the
// whole live text, when a seam first forms a new name, and kept up to date
// at every cut after that from the cut's window.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "deadsweep/name_table.h"

namespace sweep {

struct WordCounts {
  // Longer words are not counted: a name that long and new at a seam is
  // counted over the whole text. A window that is to keep these counts
  // must pass every word of up to this many bytes whole, so that no piece
  // of a longer word at its edges is taken for a word.
  static constexpr std::size_t kLongest = 64;

  bool made() const { return isMade; }
  // Counts the tokens of `text`, the whole live text.
  void make(std::string_view text);
  // Adds `delta` to the count of every token of up to kLongest bytes in
  // `text`, a window's live bytes, which no such token crosses the ends of.
  void add(std::string_view text, long long delta);
  // The count of `word`, of up to kLongest name bytes.
  long long of(std::string_view word) const;

 private:
  bool isMade = false;
  NameTable words;
  std::vector<long long> counts;  // by id in `words`
};

}  // namespace sweep
