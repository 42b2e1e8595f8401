// The removal start, the probe, and the line-feed failure.
#include "deadsweep/scans.h"

#include "deadsweep/word_character.h"

namespace sweep {

void failAtLineFeed(std::string_view hit, std::size_t at) {
  throw Failure(FailureKind::inputLimit,
                "'" + std::string(hit) +
                    "' reaches the end of its line before a ';' or '(' outside quotes, so deadsweep cannot "
                    "tell where the statement ends; the file was not changed: end the statement with ';' on "
                    "that line",
                at);
}

std::size_t removalStart(std::string_view text, std::string_view hit) {
  for (std::size_t p = text.find(hit);; p = text.find(hit, p + 1)) {
    const std::size_t e = p + hit.size();
    if (e == text.size() || !isNameByte(static_cast<unsigned char>(text[e]))) return p;
  }
}

bool hasPossibleSideEffect(std::string_view post, std::string_view hit, std::size_t at) {
  QuoteTracker quotes;
  for (const char c : post) {
    const auto b = static_cast<unsigned char>(c);
    if (!quotes.outside(b)) continue;
    if (b == ';') return false;
    if (b == '(') return true;
    if (b == '\n') failAtLineFeed(hit, at);
  }
  return false;
}

}  // namespace sweep
