// The block-wise token and candidate scans against the byte-by-byte model,
// on random texts whose words, keywords and multi-byte characters straddle
// the 64-byte blocks and the text's ends; and the cases that show why the
// scan decodes.
#include "deadsweep/text_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/models/text_scan_model.h"

namespace sweep {
namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

Spans tokensOf(std::string_view text) {
  Spans out;
  forEachToken(text, [&](std::size_t b, std::size_t e) { out.emplace_back(b, e); });
  return out;
}

std::string show(const std::vector<Candidate>& found) {
  std::string out;
  for (const Candidate& c : found) {
    out += std::to_string(c.begin) + ":" + std::to_string(c.nameBegin) + "-" + std::to_string(c.nameEnd) +
           (c.declaration ? "d" : "s") + (c.token ? "t" : "") + " ";
  }
  return out;
}

TEST(TextScan, TokensWhereDecodingDecides) {
  struct Row {
    const char* text;
    Spans tokens;
  };
  const Row rows[] = {
      {"", {}},
      {"foo bar", {{0, 3}, {4, 7}}},
      {"foo\xC3\xA9 x", {{6, 7}}},         // é joins the word: no token
      {"foo\xC2\xA0x", {{0, 3}, {5, 6}}},  // NO-BREAK SPACE ends it
      {"\xF0\x9F\x98\x80"
       "a",
       {{4, 5}}},  // an emoji is no word character
      {"a\xCC\x81"
       "b c",
       {{5, 6}}},                    // COMBINING ACUTE ACCENT is one
      {"$x_1-y", {{1, 4}, {5, 6}}},  // "$" is no name byte
  };
  for (const Row& r : rows) EXPECT_EQ(tokensOf(r.text), r.tokens) << r.text;
}

TEST(TextScan, TokensOfTheTwoSidesOfABoundaryAreTheTokensOfTheText) {
  std::mt19937_64 rng(5);
  const std::vector<std::string> pieces = {"ab", " ", "\xC3\xA9", "\xC2\xA0", "_", ";", "\xE4\xB8\xAD", "9"};
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (std::size_t k = rng() % 20; k > 0; --k) text += pieces[rng() % pieces.size()];
    const std::size_t near = text.empty() ? 0 : rng() % (text.size() + 1);
    const std::size_t reach = rng() % 8;
    const std::size_t at = tokenBoundaryNear(text, near, reach);
    if (at == std::string_view::npos) continue;
    ASSERT_LE(at, near + reach);
    ASSERT_GE(at + reach, near);
    ASSERT_LT(at, text.size());
    Spans joined = tokensOf(std::string_view(text).substr(0, at));
    for (const auto& [b, e] : tokensOf(std::string_view(text).substr(at)))
      joined.emplace_back(b + at, e + at);
    ASSERT_EQ(joined, tokensOf(text)) << text << " split at " << at;
  }
}

TEST(TextScan, AgreesWithTheModelOnRandomTexts) {
  // Pieces whose lengths and kinds put every boundary at every offset of a
  // block: long words, long blanks, keywords glued to words, multi-byte
  // characters that are and are not word characters.
  const std::vector<std::string> pieces = {
      "function ",
      "var ",
      "function",
      "var",
      " ",
      "  ",
      "x",
      "ab",
      "_9",
      ";",
      "(",
      "\n",
      "'",
      "\xC3\xA9",
      "\xC2\xA0",
      "\xE4\xB8\xAD",
      "\xCC\x81",
      "\xF0\x9F\x98\x80",
      "\xE2\x80\x8D",
      std::string(63, 'w'),
      std::string(64, 'q'),
      std::string(70, ' '),
      "xfunction f",
      "avar b",
  };
  std::mt19937_64 rng(20261222);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t count = rng() % 40;
    for (std::size_t k = 0; k < count; ++k) text += pieces[rng() % pieces.size()];
    ASSERT_EQ(tokensOf(text), model::tokens(text)) << text;
    for (const std::string_view prefix : {"function ", "var "}) {
      ASSERT_EQ(show(findCandidates(text, prefix)), show(model::candidates(text, prefix))) << text;
    }
    // Both kinds at once, over the text alone and with zero bytes after it.
    std::string padded = text;
    padded.append(kCandidatePadding, '\0');
    std::vector<Candidate> both[2];
    for (const std::size_t readable : {text.size(), padded.size()}) {
      findBothCandidates(std::string_view(padded).substr(0, text.size()), both, readable);
      for (const Kind kind : kKinds) {
        ASSERT_EQ(show(both[index(kind)]), show(model::candidates(text, prefixOf(kind)))) << text;
      }
    }
  }
}

}  // namespace
}  // namespace sweep
