// findWordOccurrences: every place where a name stands as a whole word, that
// is with a word boundary on both sides, neighbours decoded as whole code
// points. Strings and comments count like code. The search as the rules
// state it, for the reference model in tests/models only (library
// sweep_deadsweep_rules): the fast passes count the same occurrences as the
// tokens of text_scan.h.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace sweep {

struct WordOccurrence {
  std::size_t begin;
  std::size_t end;
  std::string_view pre;   // the text before the occurrence
  std::string_view post;  // the text after it
};

// True when exactly one of the characters that end and begin at `at` is a
// word character (a missing one at either end of the text is not).
bool isWordBoundary(std::string_view text, std::size_t at);

// `name` is a non-empty run of name bytes. Occurrences are in order of
// increasing begin and never overlap.
std::vector<WordOccurrence> findWordOccurrences(std::string_view text, std::string_view name);

}  // namespace sweep
