// The word character set: the examples that decide real boundaries, and code
// points whose status changed after Unicode 6.0 (they must follow 6.0).
#include "deadsweep/word_character.h"

#include <gtest/gtest.h>

namespace sweep {
namespace {

// wordCharacterAt and forEachRun answer bytes below 0x80 with isNameByte and never ask
// wordCharacter, so the two must agree on all 128 values, or a word's bounds would depend on which
// one was asked.
TEST(WordCharacter, AsciiIsExactlyTheNameClass) {
  for (unsigned c = 0; c < 0x80; ++c) {
    EXPECT_EQ(wordCharacter(c), isNameByte(static_cast<unsigned char>(c))) << "code point " << c;
  }
  // The loop would still pass if both functions took in '$'. This pins the answer itself: `a$b` is
  // two runs, `a` and `b`.
  EXPECT_FALSE(wordCharacter(U'$'));
}

TEST(WordCharacter, BeyondAscii) {
  struct Row {
    char32_t codePoint;
    bool word;
    const char* what;
  };
  // Neighbours on either side of a limit catch a range that ends one too late: 0x9FCB must be in
  // and 0x9FCC out.
  const Row rows[] = {
      {0x00E9, true, "LATIN SMALL LETTER E WITH ACUTE"},
      {0x0301, true, "COMBINING ACUTE ACCENT (Mn)"},
      {0x2160, true, "ROMAN NUMERAL ONE (Alphabetic)"},
      {0x0663, true, "ARABIC-INDIC DIGIT THREE (Nd)"},
      {0x203F, true, "UNDERTIE (Pc)"},
      {0x0903, true, "DEVANAGARI SIGN VISARGA (Mc)"},
      {0x20DD, true, "COMBINING ENCLOSING CIRCLE (Me)"},
      {0x24B6, true, "CIRCLED LATIN CAPITAL LETTER A (Other_Alphabetic)"},
      {0x0840, true, "MANDAIC LETTER AB (new in 6.0)"},
      {0x9FCB, true, "last CJK ideograph of 6.0"},
      {0x00A0, false, "NO-BREAK SPACE"},
      {0x00B2, false, "SUPERSCRIPT TWO"},
      {0x00B7, false, "MIDDLE DOT"},
      {0x200D, false, "ZERO WIDTH JOINER"},
      {0x08A0, false, "ARABIC LETTER BEH WITH SMALL V BELOW (6.1)"},
      {0x9FCC, false, "CJK ideograph added in 6.1"},
      {0xA7AA, false, "LATIN CAPITAL LETTER H WITH HOOK (6.1)"},
      {0x11180, false, "SHARADA SIGN CANDRABINDU (6.1)"},
      {0xAB30, false, "LATIN SMALL LETTER BARRED ALPHA (7.0)"},
      {0x1F130, false, "SQUARED LATIN CAPITAL LETTER A (Alphabetic only from 7.0)"},
      {0x1F600, false, "GRINNING FACE (6.1, a symbol)"},
      {0x10FFFF, false, "last code point"},
  };
  // EXPECT rather than ASSERT lets the rows after a failing one still run, each failure named by
  // its `what`.
  for (const Row& r : rows) EXPECT_EQ(wordCharacter(r.codePoint), r.word) << r.what;
}

}  // namespace
}  // namespace sweep
