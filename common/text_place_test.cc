// Places in failure reports: line and column in characters, and the excerpt
// with its caret, for short and long lines.
#include "common/text_place.h"

#include <gtest/gtest.h>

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
