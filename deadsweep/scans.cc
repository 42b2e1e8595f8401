// Brace scan, statement scan and probe over single bytes, quotes skipped.
#include "deadsweep/scans.h"

#include <string>

#include "common/failure.h"
#include "deadsweep/quote_tracker.h"
#include "deadsweep/word_character.h"

namespace sweep {
namespace {

std::size_t withTrailingLineFeed(std::string_view text, std::size_t end) {
  return end < text.size() && text[end] == '\n' ? end + 1 : end;
}

// A var statement whose end deadsweep cannot see on its own line.
[[noreturn]] void failAtLineFeed(std::string_view hit, std::size_t at) {
  throw Failure(FailureKind::inputLimit,
                "'" + std::string(hit) +
                    "' reaches the end of its line before a ';' or '(' outside quotes, so deadsweep cannot "
                    "tell where the statement ends; the file was not changed: end the statement with ';' on "
                    "that line",
                at);
}

}  // namespace

std::size_t removalStart(std::string_view text, std::string_view hit) {
  for (std::size_t p = text.find(hit);; p = text.find(hit, p + 1)) {
    const std::size_t e = p + hit.size();
    if (e == text.size() || !isNameByte(static_cast<unsigned char>(text[e]))) return p;
  }
}

std::size_t functionRemovalEnd(std::string_view text, std::size_t start) {
  QuoteTracker quotes;
  bool opened = false;
  long long depth = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!quotes.outside(b)) continue;
    if (b == '{') {
      opened = true;
      ++depth;
    } else if (b == '}') {
      --depth;
    }
    if (opened && depth == 0) return withTrailingLineFeed(text, i + 1);
  }
  return text.size();
}

std::size_t statementRemovalEnd(std::string_view text, std::size_t start, std::string_view hit) {
  QuoteTracker quotes;
  for (std::size_t i = start; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!quotes.outside(b)) continue;
    if (b == ';') return withTrailingLineFeed(text, i + 1);
    if (b == '\n') failAtLineFeed(hit, start);
  }
  return text.size();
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
