// Whole-word occurrences: boundaries decided on decoded characters, pre and
// post, and the declaration itself as an occurrence.
#include "deadsweep/word_occurrences.h"

#include <gtest/gtest.h>

#include <string>

namespace sweep {
namespace {

std::string begins(std::string_view text, std::string_view name) {
  std::string out;
  for (const WordOccurrence& o : findWordOccurrences(text, name)) {
    if (!out.empty()) out += ' ';
    out += std::to_string(o.begin);
    EXPECT_EQ(o.end, o.begin + name.size());
    EXPECT_EQ(o.pre, text.substr(0, o.begin));
    EXPECT_EQ(o.post, text.substr(o.end));
  }
  return out;
}

TEST(FindWordOccurrences, Boundaries) {
  struct Row {
    const char* text;
    const char* found;
  };
  const Row rows[] = {
      {"foobar barfoo foo_bar foo1 Foo", ""},
      {"foo$bar", "0"},
      {"$foo", "1"},
      {"a.foo", "2"},
      {"foo(", "0"},
      {"foo-1", "0"},
      {"foo\xC2\xB2", "0"},      // SUPERSCRIPT TWO is no word character
      {"foo\xC2\xA0", "0"},      // NO-BREAK SPACE
      {"foo\xE2\x80\x8D", "0"},  // ZERO WIDTH JOINER
      {"foo\xC3\xA9", ""},       // é joins the word
      {"\xC3\xA9"
       "foo",
       ""},
      {"foo\xCC\x81", ""},  // COMBINING ACUTE ACCENT
      {"foo\xD9\xA3", ""},  // ARABIC-INDIC DIGIT THREE
      {"\xE2\x80\xBF"
       "foo",
       ""},  // UNDERTIE
      {"\xF0\x9F\x98\x80"
       "foo\xF0\x9F\x98\x80",
       "4"},  // emoji on both sides
      {"foo foo", "0 4"},
      {"foofoo foo", "7"},
      {"function foo() {}", "9"},
      {"'foo' // foo", "1 9"},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(begins(r.text, "foo"), r.found) << r.text;
}

TEST(FindWordOccurrences, DeclaredNameGluedToALetterIsNoOccurrence) {
  EXPECT_EQ(begins("function foo\xC3\xA9() {}", "foo"), "");
}

TEST(IsWordBoundary, EndsOfText) {
  EXPECT_TRUE(isWordBoundary("a", 0));
  EXPECT_TRUE(isWordBoundary("a", 1));
  EXPECT_FALSE(isWordBoundary("", 0));
  EXPECT_FALSE(isWordBoundary(" ", 1));
}

}  // namespace
}  // namespace sweep
