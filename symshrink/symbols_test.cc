// The shortening scan: the table of shapes that decide a symbol's extent and
// number, and the scan (with its UTF-8 check slice by slice) against the
// literal restart-from-the-start loop and the code point by code point check,
// with each kind of step the scan can take.
#include "symshrink/symbols.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "tests/models/symshrink_model.h"
#include "tests/models/utf8_model.h"

namespace sweep {
namespace {

constexpr ScanSteps kEverySteps[] = {ScanSteps::baseline, ScanSteps::plain};

const char* stepsName(ScanSteps steps) {
  return steps == ScanSteps::plain ? "plain steps" : "baseline steps";
}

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
  for (const ScanSteps steps : kEverySteps) {
    for (const Row& r : rows)
      EXPECT_EQ(doReplace(r.text, steps), r.expected) << r.text << ", " << stepsName(steps);
  }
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
    const std::string expected = model::replaceSymbols(text);
    for (const ScanSteps steps : kEverySteps)
      ASSERT_EQ(doReplace(text, steps), expected) << "input: " << text << ", " << stepsName(steps);
  }
}

TEST(DoReplace, ManyDistinctSymbols) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "_Dsym" + std::to_string(i % 2500) + " ";
  EXPECT_EQ(doReplace(text), model::replaceSymbols(text));
}

// The scan looks a few dozen symbols ahead of its look-ups and takes sixteen
// bytes a step: longer random texts, with long symbols and runs of
// identifier bytes, so that many symbols are waiting at once and steps end
// at every place in a symbol.
TEST(DoReplace, AgreesWithTheRestartingLoopOnLongerRandomTexts) {
  std::mt19937 rng(11);
  const std::string pieces[] = {
      "_D", "_",  "D",        "a",   "Z9",   std::string(15, 'q'), std::string(17, 'r'), "$",
      " ",  "\n", "\xC3\xA9", "_Da", "_Dab", "\xF0\x9F\x98\x80"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const std::size_t count = rng() % 400;
    for (std::size_t i = 0; i < count; ++i) text += pieces[rng() % std::size(pieces)];
    const std::string expected = model::replaceSymbols(text);
    for (const ScanSteps steps : kEverySteps) {
      ASSERT_EQ(doReplace(text, steps), expected) << "input: " << text << ", " << stepsName(steps);
      const CheckedShortening checked = doReplaceCheckingUtf8(text, steps);
      ASSERT_EQ(checked.firstInvalid, text.size());
      ASSERT_EQ(checked.text.view(), expected) << "input: " << text << ", " << stepsName(steps);
    }
  }
}

// A text that fills the slices before `boundary` with `filler`, with
// `piece` placed at `boundary` + `shift` and `tail` after it.
std::string textAcross(std::size_t boundary, long shift, const std::string& piece, const std::string& filler,
                       const std::string& tail) {
  std::string text;
  const auto at = static_cast<std::size_t>(static_cast<long>(boundary) + shift);
  while (text.size() + filler.size() <= at) text += filler;
  text.append(at - text.size(), 'x');
  text += piece;
  text += tail;
  return text;
}

// Every slice boundary of the scan: a symbol, a "_D", valid and invalid
// sequences put across it at every shift. The check must find the same first
// bad byte as the whole-text walk, and a valid text get the model's result.
// Slices of plain ASCII are passed over by the exact check, so the text
// around the piece is either all ASCII or not, and the piece either ends the
// text or does not. The texts hold thousands of symbols: the one-walk model,
// checked against the restarting loop below, gives their results.
TEST(DoReplaceCheckingUtf8, SlicesAndTheirBoundaries) {
  const std::string pieces[] = {
      "_Dacross_a_boundary_of_the_scan_0123456789",  // longer than a step
      "_D",
      "y_Dz",
      "\xF0\x9F\x98\x80",  // valid, four bytes
      "\xE2\x82\xAC",      // valid, three bytes
      "\xE2\x82x",         // cut short
      "\xED\xA0\x80",      // a surrogate
      "\x80",              // a continuation byte alone
      "\xF4\x90\x80\x80",  // above U+10FFFF
  };
  const std::string fillers[] = {"ab _Dk1 \xC3\xA9 cd\n", "ab _Dk1 cd\n"};
  const std::string tails[] = {" _Dk1 tail", ""};
  for (const std::size_t boundary : {kScanSlice, 2 * kScanSlice, 3 * kScanSlice}) {
    for (const std::string& piece : pieces) {
      for (long shift = -static_cast<long>(piece.size()) - 2; shift <= 2; ++shift) {
        for (const std::string& filler : fillers) {
          for (const std::string& tail : tails) {
            const std::string text = textAcross(boundary, shift, piece, filler, tail);
            const std::string where = "boundary " + std::to_string(boundary) + " shift " +
                                      std::to_string(shift) +
                                      (filler.find('\xC3') == std::string::npos ? ", all ASCII" : "") +
                                      (tail.empty() ? ", at the end" : "");
            const std::string expected = model::replaceSymbolsLeftToRight(text);
            const std::size_t bad = model::findInvalidUtf8(text);
            for (const ScanSteps steps : kEverySteps) {
              const CheckedShortening checked = doReplaceCheckingUtf8(text, steps);
              ASSERT_EQ(checked.firstInvalid, bad) << where << ", " << stepsName(steps);
              if (bad == text.size()) {
                ASSERT_EQ(checked.text.view(), expected) << where << ", " << stepsName(steps);
              }
              ASSERT_EQ(doReplace(text, steps), expected) << where << ", " << stepsName(steps);
            }
          }
        }
      }
    }
  }
}

// Large texts take the paths small ones never reach: the table sized once
// from the first sixteenth and grown after, an output longer than the input,
// symbols of megabytes, an invalid byte many slices in. Checked against the
// one-walk model.
TEST(DoReplaceCheckingUtf8, LargeTexts) {
  struct Row {
    const char* what;
    std::string text;
  };
  std::string fewThenMany;  // the first sixteenth says "few": the table grows after
  for (int i = 0; i < 40000; ++i) fewThenMany += "_Dfew" + std::to_string(i % 7) + " T\n";
  for (int i = 0; i < 100000; ++i) fewThenMany += "_Dmany" + std::to_string(i) + " \xE2\x86\x92\n";
  std::string longer;  // three bytes that become four, a hundred thousand times
  for (int i = 0; i < 100000; ++i) longer += "_D\n";
  std::string distinctShort;
  for (int i = 0; i < 200000; ++i) distinctShort += "_D" + std::to_string(i) + ";";
  std::string repeatsPastManyKeys;  // keys met again once the table holds thousands, some of them long
  for (int i = 0; i < 60000; ++i) {
    const int key = (i * 7919) % 12000;
    repeatsPastManyKeys +=
        "_Dk" + std::to_string(key) + std::string(static_cast<std::size_t>(key % 5) * 40, 'z');
    repeatsPastManyKeys += i % 3 == 0 ? "\n" : " ";
  }
  std::string megabyteSymbols = "x _D";
  for (const char* next : {" _D", "b _D", ""}) megabyteSymbols.append(std::size_t{3} << 20, 'a').append(next);
  const Row rows[] = {{"few then many", fewThenMany},
                      {"longer result", longer},
                      {"short distinct", distinctShort},
                      {"repeats past many keys", repeatsPastManyKeys},
                      {"megabyte symbols", megabyteSymbols}};
  for (const Row& r : rows) {
    const std::string expected = model::replaceSymbolsLeftToRight(r.text);
    std::string broken = r.text;
    broken[broken.size() * 3 / 4] = '\xFF';
    for (const ScanSteps steps : kEverySteps) {
      const CheckedShortening checked = doReplaceCheckingUtf8(r.text, steps);
      EXPECT_EQ(checked.firstInvalid, r.text.size()) << r.what << ", " << stepsName(steps);
      EXPECT_TRUE(checked.text.view() == expected) << r.what << ", " << stepsName(steps);
      EXPECT_EQ(doReplaceCheckingUtf8(broken, steps).firstInvalid, broken.size() * 3 / 4)
          << r.what << ", " << stepsName(steps);
    }
  }
}

// From some megabytes on, a second thread makes the output's and the
// table's pages ahead of the scan, and the scan takes the table's room for
// the whole text once it is made: texts of that size whose table is taken
// early or late or grows past the estimate meanwhile, and one whose output
// outgrows its room, which stops the helper halfway.
TEST(DoReplaceCheckingUtf8, TextsLargeEnoughForTheHelper) {
  struct Row {
    const char* what;
    std::string text;
  };
  constexpr std::size_t kSize = std::size_t{12} << 20;
  std::string distinct;
  for (int i = 0; distinct.size() < kSize; ++i)
    distinct += "_Dsym" + std::to_string(i) +
                (i % 50 == 0 ? " \xE2\x86\x92 _Dsym" + std::to_string(i / 2) : "") + "\n";
  std::string fewThenMany;
  while (fewThenMany.size() < kSize / 8)
    fewThenMany += "_Dfew" + std::to_string(fewThenMany.size() % 5) + " T\n";
  for (int i = 0; fewThenMany.size() < kSize; ++i) fewThenMany += "_Dmany" + std::to_string(i) + "\n";
  std::string longer;  // three bytes that become four, and more
  while (longer.size() < kSize) longer += "_D\n_D1\n";
  const Row rows[] = {{"distinct", distinct}, {"few then many", fewThenMany}, {"longer result", longer}};
  for (const Row& r : rows) {
    const std::string expected = model::replaceSymbolsLeftToRight(r.text);
    for (const ScanSteps steps : kEverySteps) {
      const CheckedShortening checked = doReplaceCheckingUtf8(r.text, steps);
      EXPECT_EQ(checked.firstInvalid, r.text.size()) << r.what << ", " << stepsName(steps);
      EXPECT_TRUE(checked.text.view() == expected) << r.what << ", " << stepsName(steps);
    }
  }
}

// The table the helper makes for the whole text is taken once it is made
// when the first one still has room for a slice's keys: the first
// sixteenth enters a few thousand keys (so the room asked for is several
// megabytes of pages), a long stretch without symbols gives the helper the
// time to make it, and then the keys of the first sixteenth come again
// among many new ones, which grow the taken table past the estimate.
TEST(DoReplaceCheckingUtf8, TakesTheTableTheHelperMade) {
  constexpr std::size_t kSize = std::size_t{32} << 20;
  static_assert(kSize >= 2 * kHelperFrom);
  std::string text;
  std::size_t keys = 0;
  for (; text.size() < kSize / 16 + 4096; ++keys)
    text += "_Dfirst" + std::to_string(keys) + " " + std::string(330, '.') + "\n";
  while (text.size() < kSize / 2) text += "no symbols here \xE2\x86\x92 " + std::string(100, '-') + "\n";
  for (std::size_t i = 0; text.size() < kSize; ++i) {
    text += "_Dfirst" + std::to_string((i * 7919) % keys) + " ";
    text += i % 4 == 0 ? "_Dlater" + std::to_string(i) + "\n" : "\n";
  }
  const std::string expected = model::replaceSymbolsLeftToRight(text);
  for (const ScanSteps steps : kEverySteps) {
    const CheckedShortening checked = doReplaceCheckingUtf8(text, steps);
    EXPECT_EQ(checked.firstInvalid, text.size()) << stepsName(steps);
    EXPECT_TRUE(checked.text.view() == expected) << stepsName(steps);
  }
}

TEST(Models, TheOneWalkAgreesWithTheRestartingLoop) {
  std::mt19937 rng(5);
  const std::string pieces[] = {"_D", "_", "D", "a", "9", "$", " ", "\xC3\xA9", "_Da"};
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    for (std::size_t i = rng() % 30; i > 0; --i) text += pieces[rng() % std::size(pieces)];
    ASSERT_EQ(model::replaceSymbolsLeftToRight(text), model::replaceSymbols(text)) << text;
  }
}

}  // namespace
}  // namespace sweep
