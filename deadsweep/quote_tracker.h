// QuoteTracker: the state machine that the brace scan, the statement scan and
// the side-effect probe share to skip quoted text. It knows single and double
// quotes and the backslash inside them, nothing else: no comments, no
// template strings, no regular-expression literals.
#pragma once

#include "deadsweep/character_rules.h"

namespace sweep {

struct QuoteTracker {
  unsigned char openQuote = 0;  // 0, '"' or '\''
  bool escape = false;          // right after a backslash inside quotes

  // Takes the next byte of the scan. Returns true when the byte lies outside
  // quotes; the opening quote does, the closing one does not.
  bool outside(unsigned char b) {
    if (openQuote == 0) {
      if (isQuote(b)) openQuote = b;
      return true;
    }
    if (escape) {
      escape = false;
    } else if (b == openQuote) {
      openQuote = 0;
    } else if (b == kBackslash) {
      escape = true;
    }
    return false;
  }
};

}  // namespace sweep
