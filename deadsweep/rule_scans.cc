// The removal start and the probe as the rules state them.
#include "deadsweep/rule_scans.h"

#include "deadsweep/character_rules.h"
#include "deadsweep/quote_tracker.h"

namespace sweep {

std::size_t removalStart(std::string_view text, std::string_view hit) {
  // A hit that runs on into a longer name is passed over: for `var a` in `var ab;var a=1;` the one
  // at 0 meets `b`, so 7 is returned.
  for (std::size_t p = text.find(hit);; p = text.find(hit, p + 1)) {
    const std::size_t e = p + hit.size();
    if (e == text.size() || !isNameByte(static_cast<unsigned char>(text[e]))) return p;
  }
}

bool hasPossibleSideEffect(std::string_view post, std::string_view hit, std::size_t at) {
  QuoteTracker quotes;
  for (const char c : post) {
    const auto b = static_cast<unsigned char>(c);
    // Quoted bytes go through the tracker too, or it would miss the closing quote; in `="(";` the
    // parenthesis is skipped and the semicolon gives false.
    if (!quotes.outside(b)) continue;
    if (b == kSemicolon) return false;
    if (b == kOpeningParenthesis) return true;
    if (b == kLineFeed) failAtLineFeed(hit, at);
  }
  return false;
}

}  // namespace sweep
