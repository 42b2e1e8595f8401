// The scans of the removal passes as the rules state them, over a plain
// text: where a cut starts, where it ends, and the side-effect probe of one
// declaring occurrence. Only the reference model in tests/models walks these
// (with the searches of declarations.h and word_occurrences.h); the fast
// passes keep counts instead and scan the live text with scans.h. They sit in
// the library sweep_deadsweep_rules, which the program does not link.
#pragma once

#include <cstddef>
#include <string_view>

#include "deadsweep/scans.h"

namespace sweep {

// The first place in the whole text where `hit` stands and is not directly
// followed by a name byte. It may lie before the declaration that asked,
// inside a longer word, a string or a comment.
std::size_t removalStart(std::string_view text, std::string_view hit);

inline std::size_t functionRemovalEnd(std::string_view text, std::size_t start) {
  return braceScanEnd(ViewCursor{text, start});
}

inline std::size_t statementRemovalEnd(std::string_view text, std::size_t start, std::string_view hit) {
  return statementScanEnd(ViewCursor{text, start}, [&] { failAtLineFeed(hit, start); });
}

// True when an opening parenthesis outside quotes comes before the first
// semicolon outside quotes in `post`; false at a semicolon or the end. A line
// feed outside quotes first raises the input-limit failure for `hit`, placed
// at `at` (the declaration's offset in the text).
bool hasPossibleSideEffect(std::string_view post, std::string_view hit, std::size_t at);

}  // namespace sweep
