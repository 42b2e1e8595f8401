// UTF-8 validation: the table of well-formed sequences, and the fast path,
// whole and stretch by stretch, against a decoder that follows the
// definition code point by code point.
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/models/utf8_model.h"

namespace sweep {
namespace {

struct Case {
  std::string text;
  std::size_t firstBad;  // npos: valid
};

TEST(Utf8, WellFormedTable) {
  constexpr std::size_t ok = std::string::npos;
  const Case cases[] = {
      {"", ok},
      {"plain ascii", ok},
      {std::string("nul\0inside", 10), ok},
      {"\xEF\xBB\xBF bom", ok},
      {"\xEF\xBF\xBF \xEF\xBF\xBE", ok},  // U+FFFF, U+FFFE
      {"\xC2\x80 \xDF\xBF", ok},
      {"\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80", ok},
      {"\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", ok},
      {"\x82\x80", 0},          // continuation without lead
      {"ab\xC0\x80", 2},        // overlong
      {"\xC1\xBF", 0},          // overlong
      {"\xE0\x9F\xBF", 0},      // overlong three-byte
      {"\xF0\x8F\xBF\xBF", 0},  // overlong four-byte
      {"x\xED\xA0\x80", 1},     // surrogate
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xFF", 0},
      {"end \xE2\x82", 4},  // cut short by the end
      {"end \xF0\x9F\x98", 4},
      {"\xC3(", 0},  // lead without continuation
      {std::string(40, 'a') + "\xE2\x82\xAC" + std::string(40, 'b') + "\x80", 83},
      {std::string(31, 'a') + "\xC3\xA9" + std::string(64, 'c'), ok},  // sequence across a block edge
  };
  for (const Case& c : cases) {
    const std::size_t expected = c.firstBad == ok ? c.text.size() : c.firstBad;
    EXPECT_EQ(findInvalidUtf8(c.text), expected) << "input of " << c.text.size() << " bytes";
    EXPECT_EQ(model::findInvalidUtf8(c.text), expected) << "model, input of " << c.text.size() << " bytes";
  }
}

TEST(Utf8, FastPathAgreesWithModelOnRandomTexts) {
  std::mt19937 rng(20261222);
  const std::string pieces[] = {"a",    " ",    "\n",   "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                "\x80", "\xC0", "\xED", "\xF4",     "\xEF\xBF\xBF", "\xE0\xA0"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = rng() % 120;
    const bool mostlyValid = rng() % 2 == 0;
    while (text.size() < length) {
      std::size_t k = rng() % std::size(pieces);
      if (mostlyValid && k >= 6 && rng() % 16 != 0) k %= 6;
      text += pieces[k];
    }
    if (rng() % 4 == 0) text.push_back(static_cast<char>(rng() % 256));
    ASSERT_EQ(findInvalidUtf8(text), model::findInvalidUtf8(text)) << "round " << round;
  }
}

// A pass checks its text stretch by stretch: stretches of any length, cut
// anywhere (inside a sequence too), must find what the whole-text walk finds.
TEST(Utf8, StretchByStretchFindsWhatTheWholeWalkFinds) {
  std::mt19937 rng(20261224);
  const std::string pieces[] = {
      "a",    std::string(70, 'b'), "\xC3\xA9",    "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
      "\x80", "\xE2\x82",           "\xED\xA0\x80"};
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const bool mostlyValid = rng() % 2 == 0;
    for (std::size_t i = rng() % 60; i > 0; --i) {
      std::size_t k = rng() % std::size(pieces);
      if (mostlyValid && k >= 5 && rng() % 16 != 0) k %= 5;
      text += pieces[k];
    }
    const std::size_t expected = model::findInvalidUtf8(text);
    std::size_t found = text.size();
    std::size_t from = 0;
    while (from < text.size()) {
      const std::size_t to = std::min(text.size(), from + 1 + rng() % 90);
      const Utf8Walk walk = checkUtf8Stretch(text, from, to);
      if (!walk.valid) {
        found = walk.next;
        break;
      }
      ASSERT_GE(walk.next, to);
      ASSERT_LE(walk.next, to + 3);
      from = walk.next;
    }
    ASSERT_EQ(found, expected) << "round " << round;
  }
}

TEST(Utf8, DecodesWholeCodePointsBothWays) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  EXPECT_EQ(decodeAt(text, 1).codePoint, U'\u00E9');
  EXPECT_EQ(decodeAt(text, 3).codePoint, U'\u20AC');
  EXPECT_EQ(decodeAt(text, 6).codePoint, U'\U0001F600');
  EXPECT_EQ(decodeAt(text, 6).length, 4u);
  EXPECT_EQ(decodeBefore(text, 10).codePoint, U'\U0001F600');
  EXPECT_EQ(decodeBefore(text, 6).codePoint, U'\u20AC');
  EXPECT_EQ(decodeBefore(text, 3).codePoint, U'\u00E9');
  EXPECT_EQ(decodeBefore(text, 1).codePoint, U'a');
}

}  // namespace
}  // namespace sweep
