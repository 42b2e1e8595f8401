// The shortening scan: the table of shapes that decide a symbol's extent and
// number, and the scan against the literal restart-from-the-start loop.
#include "symshrink/symbols.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "tests/models/symshrink_model.h"

namespace sweep {
namespace {

TEST(IsIdentifierChar, ExactlySixtyThreeBytes) {
  int count = 0;
  for (int b = 0; b < 256; ++b) count += isIdentifierChar(static_cast<unsigned char>(b)) ? 1 : 0;
  EXPECT_EQ(count, 63);
  for (const char c : std::string("$-.\x80\xC3\xFF"))
    EXPECT_FALSE(isIdentifierChar(static_cast<unsigned char>(c)));
}

TEST(DoReplace, Table) {
  struct Row {
    const char* text;
    const char* expected;
  };
  const Row rows[] = {
      {"", ""},
      {"no symbols here", "no symbols here"},
      {"x _D", "x $1$"},
      {"_D", "$1$"},
      {"_D.x", "$1$.x"},
      {"_Dfoo(_Dfoo)", "$1$($1$)"},
      {"_Dab _Dabc _Dab", "$1$ $2$ $1$"},
      {"X_DATA", "X$1$"},
      {"__Dx", "_$1$"},
      {"a_Dab _Dab", "a$1$ $1$"},
      {"_Da_Db", "$1$"},
      {"_d _ D D_", "_d _ D D_"},
      {"_D\xC3\xA9", "$1$\xC3\xA9"},
      {"_Da$b", "$1$$b"},
      {"_Db _Da _Db", "$1$ $2$ $1$"},
      {"_D1 _D2 _D3 _D4 _D5 _D6 _D7 _D8 _D9 _D10 _D1", "$1$ $2$ $3$ $4$ $5$ $6$ $7$ $8$ $9$ $10$ $1$"},
      {"'_Dq' // _Dq\r\n", "'$1$' // $1$\r\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(doReplace(r.text), r.expected) << r.text;
}

TEST(DoReplace, ResultHoldsNoSymbolAndIsStable) {
  const std::string once = doReplace("_Dx _Dy$_Dx X_Dz");
  EXPECT_EQ(once.find("_D"), std::string::npos);
  EXPECT_EQ(doReplace(once), once);
}

TEST(DoReplace, AgreesWithTheRestartingLoopOnRandomTexts) {
  std::mt19937 rng(7);
  const std::string pieces[] = {"_D", "_", "D",  "a",        "ab",  "X",   "9",
                                "$",  " ", "\n", "\xC3\xA9", "_Da", "_Dab"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t count = rng() % 24;
    for (std::size_t i = 0; i < count; ++i) text += pieces[rng() % std::size(pieces)];
    ASSERT_EQ(doReplace(text), model::replaceSymbols(text)) << "input: " << text;
  }
}

TEST(DoReplace, ManyDistinctSymbols) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "_Dsym" + std::to_string(i % 2500) + " ";
  EXPECT_EQ(doReplace(text), model::replaceSymbols(text));
}

}  // namespace
}  // namespace sweep
