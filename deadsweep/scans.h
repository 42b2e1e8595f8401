// The character scans of the removal passes: where a cut starts, where the
// brace scan and the statement scan end it, and the side-effect probe.
#pragma once

#include <cstddef>
#include <string_view>

namespace sweep {

// The first place in the whole text where `hit` stands and is not directly
// followed by a name byte. It may lie before the declaration that asked,
// inside a longer word, a string or a comment.
std::size_t removalStart(std::string_view text, std::string_view hit);

// One past the brace that brings the depth back to zero after an opening
// brace, counting braces outside quotes from `start`; the end of the text when
// there is none. Then one line feed more, if one follows.
std::size_t functionRemovalEnd(std::string_view text, std::size_t start);

// One past the first semicolon outside quotes from `start`, or the end of the
// text; then one line feed more, if one follows. A line feed outside quotes
// before the semicolon raises the input-limit failure for `hit`.
std::size_t statementRemovalEnd(std::string_view text, std::size_t start, std::string_view hit);

// True when an opening parenthesis outside quotes comes before the first
// semicolon outside quotes in `post`; false at a semicolon or the end. A line
// feed outside quotes first raises the input-limit failure for `hit`, placed
// at `at` (the declaration's offset in the text).
bool hasPossibleSideEffect(std::string_view post, std::string_view hit, std::size_t at);

}  // namespace sweep
