// Places in failure reports: line and column in characters, and the excerpt
// with its caret, for short and long lines.
#include "common/text_place.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/models/utf8_model.h"

namespace sweep {
namespace {

TEST(TextPlace, LineAndColumnCountCharacters) {
  const std::string text = "ab\n\xC3\xA9x\ty\nlast";
  EXPECT_EQ(lineColumnAt(text, 0).line, 1u);
  EXPECT_EQ(lineColumnAt(text, 0).column, 1u);
  EXPECT_EQ(lineColumnAt(text, 3).line, 2u);
  EXPECT_EQ(lineColumnAt(text, 5).column, 2u);  // after the two-byte é
  EXPECT_EQ(lineColumnAt(text, 9).line, 3u);
  EXPECT_EQ(lineColumnAt(text, text.size()).column, 5u);
}

// The column as defined: characters from the line's start, each byte that
// begins no valid character counting as one.
std::size_t modelColumn(std::string_view text, std::size_t at) {
  const std::size_t lf = text.substr(0, at).rfind('\n');
  std::size_t column = 1;
  for (std::size_t i = lf == std::string_view::npos ? 0 : lf + 1; i < at; ++column) {
    std::size_t length = 1;
    for (std::size_t n = 1; n <= 4 && i + n <= at; ++n) {
      if (model::findInvalidUtf8(text.substr(i, n)) == n) {
        length = n;
        break;
      }
    }
    i += length;
  }
  return column;
}

TEST(TextPlace, ColumnsAgreeWithTheDefinitionOnRandomLines) {
  // Valid lines take the one-pass count, lines with invalid bytes the walk.
  const std::string pieces[] = {"a",    "\n",   "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                "\xFF", "\x80", "\xE2\x82"};
  std::mt19937 random(12);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 40);
    const bool valid = round % 2 == 0;
    for (int k = 0; k < count; ++k) text += pieces[random() % (valid ? 5 : 8)];
    for (std::size_t at = 0; at <= text.size(); ++at) {
      // Places begin characters.
      if (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
      ASSERT_EQ(lineColumnAt(text, at).column, modelColumn(text, at))
          << "round " << round << ", offset " << at << ": " << ::testing::PrintToString(text);
    }
  }
}

TEST(TextPlace, ExcerptPutsTheCaretUnderThePlace) {
  EXPECT_EQ(excerptAt("var a = 1;\nvar o = {\n", 15), "  var o = {\n      ^\n");
  EXPECT_EQ(excerptAt("\tx = 1\r\n", 1), "  \tx = 1\n  \t^\n");
  EXPECT_EQ(excerptAt("ok\xFFrest", 2), "  ok\\xffrest\n    ^\n");
}

TEST(TextPlace, LongLinesAreCutAroundThePlace) {
  const std::string text = std::string(200, 'a') + "HERE" + std::string(200, 'b');
  const std::string excerpt = excerptAt(text, 200);
  EXPECT_EQ(excerpt, "  ..." + std::string(60, 'a') + "HERE" + std::string(56, 'b') + "...\n  " +
                         std::string(63, ' ') + "^\n");
}

}  // namespace
}  // namespace sweep
