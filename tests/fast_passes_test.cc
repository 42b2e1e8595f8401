// The product's passes against the reference model, byte for byte: the same
// text, the same report lines in the same order, and the same failure at the
// same place, on random texts built from the shapes that break such designs
// and on every short text over a small alphabet of pieces.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/run_program.h"
#include "deadsweep/passes.h"
#include "tests/models/reference_passes.h"
#include "tests/random_javascript.h"

namespace sweep {
namespace {

using Pass = std::string (*)(std::string_view, RunLog&);

using reference::Outcome;

std::string show(const Outcome& o) {
  if (o.failed) return "failure at " + std::to_string(o.place) + " after report [" + o.report + "]";
  return "text [" + o.text + "] report [" + o.report + "]";
}

struct Pair {
  const char* what;
  Pass fast;
  Pass reference;
};
const Pair kPairs[] = {
    {"function pass", doReplaceFunctions, reference::replaceFunctions},
    {"var pass", doReplaceVars, reference::replaceVars},
    {"four passes", sweepText, reference::sweepText},
};

// Returns an empty string when all passes agree, else what differs.
std::string disagreement(const std::string& input) {
  for (const Pair& p : kPairs) {
    const Outcome fast = reference::outcomeOf(p.fast, input);
    const Outcome model = reference::outcomeOf(p.reference, input);
    if (!(fast == model)) return std::string(p.what) + ": fast " + show(fast) + "\n  model " + show(model);
  }
  return "";
}

TEST(FastPasses, AgreeWithTheReferenceOnRandomTexts) {
  RandomJavaScript gen(20261222);
  int failures = 0;
  for (int round = 0; round < 30000 && failures < 5; ++round) {
    const std::string input = gen.text();
    const std::string diff = disagreement(input);
    if (!diff.empty()) {
      ++failures;
      ADD_FAILURE() << "round " << round << " input [" << input << "]\n  " << diff;
    }
  }
}

TEST(FastPasses, AgreeWithTheReferenceOnLargeTexts) {
  // Large enough that the first count is split between two threads: random
  // pieces at both ends and around the middle, where the split falls, with
  // filler between them whose words are no names.
  RandomJavaScript gen(7);
  std::string filler;
  while (filler.size() < std::size_t{160} * 1024) filler += "q = r + 1;\n";
  for (int round = 0; round < 60; ++round) {
    std::string input = gen.text();
    for (const std::string& next : {filler, gen.text(), gen.text(), filler, gen.text()}) input += next;
    const Outcome fast = reference::outcomeOf(sweepText, input);
    const Outcome model = reference::outcomeOf(reference::sweepText, input);
    ASSERT_TRUE(fast == model) << "round " << round << "\n  fast " << show(fast) << "\n  model "
                               << show(model);
  }
}

TEST(FastPasses, AgreeWithTheReferenceOnATextOfManyThousandsOfNames) {
  // Thousands of function and var names, so that ids run far past the first
  // chunk of name states and the name table's first size. A few vars go
  // unused in the second pass, the function only they use in the third, and
  // the var only that function uses in the fourth; they are spread over the
  // text so that cuts fall among names entered early and late.
  std::mt19937_64 rng(41);
  std::string input = "function unused(){}\n";
  std::string uses;
  for (int i = 0; i < 1800; ++i) {
    const std::string n = std::to_string(i);
    input.append("function f")
        .append(n)
        .append("(a) { return a + w")
        .append(n)
        .append("; }\nvar v")
        .append(n);
    input.append(" = f").append(n).append(";\nvar w").append(n).append(" = ").append(n).append(";\n");
    if (rng() % 300 != 0) uses.append("v").append(n).append(";");
  }
  input += uses + "\n";
  const Outcome fast = reference::outcomeOf(sweepText, input);
  const Outcome model = reference::outcomeOf(reference::sweepText, input);
  EXPECT_NE(fast.report.find("var w"), std::string::npos) << "no cut in the last pass";
  EXPECT_TRUE(fast == model) << "fast " << show(fast) << "\n  model " << show(model);
}

TEST(FastPasses, AgreeWithTheReferenceWhereEveryCutFormsANewName) {
  // Each cut glues the words on either side of it into a name the text
  // never held, where the names' numbers make some of the new names equal
  // to words elsewhere, and some are longer than any word counted.
  //  - "var x1function f1(){}y1 = 1;": the function pass forms var names,
  //    which wait to be counted until the var pass begins;
  //  - "function x1function f1(){}y1(){}" with f1 defined again and
  //    x1function used: the function pass forms function names, which its
  //    walks can ask for after the very cut that forms them.
  struct Shape {
    const char* what;
    std::string (*line)(const std::string& x, const std::string& n, const std::string& y);
  };
  const Shape shapes[] = {
      {"var names formed by function cuts",
       [](const std::string& x, const std::string& n, const std::string& y) {
         return "var " + x + "function f" + n + "(){}" + y + " = 1;\n";
       }},
      {"function names formed by function cuts",
       [](const std::string& x, const std::string& n, const std::string& y) {
         return "function " + x + "function f" + n + "(){}" + y + "(){}\nfunction f" + n + "(){}\n" + x +
                "function();\n";
       }},
  };
  std::mt19937_64 rng(43);
  for (const Shape& shape : shapes) {
    for (int round = 0; round < 20; ++round) {
      std::string input;
      for (int i = 0; i < 120; ++i) {
        // Names of one to eighty-odd bytes: some longer than any word counted.
        const std::size_t xs[] = {1, 1, 40, 80};
        std::string x(xs[rng() % 4], 'x');
        x.append(std::to_string(rng() % 30));
        std::string y("y");
        y.append(std::to_string(rng() % 30));
        input += shape.line(x, std::to_string(i), y);
        if (rng() % 4 == 0) input.append(x).append(y).append(";\n");
      }
      const Outcome fast = reference::outcomeOf(sweepText, input);
      const Outcome model = reference::outcomeOf(reference::sweepText, input);
      ASSERT_TRUE(fast == model) << shape.what << ", input [" << input << "]\n  fast " << show(fast)
                                 << "\n  model " << show(model);
    }
  }
}

TEST(FastPasses, AgreeWithTheReferenceWhereFunctionCutsFormLongFunctionNames) {
  // "function x1function f1(){}y1(){}" with f1 defined twice: each first
  // f1's cut forms the function name x1y1, which the walks ask for at once.
  // The names run from just over the longest word whose copy is counted to
  // a few hundred bytes, past what a window passes whole; some hold other
  // word characters, which the cut leaves in place. Some are used
  // elsewhere, whole, or as parts that the cut of an unused g1 glues into
  // one word that the window around that cut ends inside.
  std::mt19937_64 rng(47);
  const std::string middles[] = {"", "", "\xc3\xa9", "\xe4\xb8\xad", "_$"};
  const auto word = [&](std::size_t length, char letter) {
    std::string w(length, letter);
    if (length > 1) w.insert(rng() % w.size(), middles[rng() % 5]);
    return w.append(std::to_string(rng() % 6));
  };
  for (int round = 0; round < 20; ++round) {
    std::string input;
    std::string uses;
    for (int i = 0; i < 50; ++i) {
      const std::size_t lengths[] = {1, 64, 70, 150, 300};
      const std::string x = word(lengths[rng() % 5], 'x');
      const std::string y = word(lengths[rng() % 5], 'y');
      const std::string n = std::to_string(i);
      input += "function " + x + "function f" + n + "(){}" + y + "(){}\nfunction f" + n + "(){}\n" + x +
               "function();\n";
      switch (rng() % 4) {
        case 0:
          uses += x + y + ";\n";
          break;
        case 1:
          uses += x + "function g" + n + "(){}" + y + ";\n";
          break;
        case 2:
          uses += "q" + x + "function g" + n + "(){}" + y + "z;\n";
          break;
        default:
          break;
      }
    }
    input += uses;
    const Outcome fast = reference::outcomeOf(sweepText, input);
    const Outcome model = reference::outcomeOf(reference::sweepText, input);
    ASSERT_TRUE(fast == model) << "input [" << input << "]\n  fast " << show(fast) << "\n  model "
                               << show(model);
  }
}

TEST(FastPasses, AgreeWithTheReferenceOnRunsOfOneRepeatedStatement) {
  // The var pass cuts a run of one name's statements, one right after
  // another, as one cut: long runs across blocks of the text, broken by
  // what must end them or keep them from forming (another name inside a
  // statement, a function candidate, a use, a probe from before that
  // reaches in, whose name is declared only after the run, a blank or a
  // name byte before the run, a quote, a
  // parenthesis, a line feed where the probe fails, a statement of another
  // name between two of one name).
  const std::string breaks[] = {"var a=b;", "function a(){}", "function b(){}", "a;", "var c=", "var c='",
                                "var c=1,", "x", " ", "'", "\"", "var a=f();", "var b=1;", "var a=1\n",
                                "var a='x;y';", ";", "\n", "var a=1;\r\n", "var a", "var a=1;\n",
                                "var b=(1);", "\xc3\xa9",
                                // A probe of c not at a declaration of c, which the run's cut runs again.
                                "var xvar c=", "var c=2;", "(", "xvar;"};
  // c is declared after the run, and its probe from before the run meets
  // the parenthesis after it once the run is cut: c then stays.
  const std::string fixed[] = {"var xvar c=var a=1;var a=1;var a=1;(var c=2;xvar;",
                               "var xvar c=var a=1;var a=1;(var c=2;xvar;"};
  for (const std::string& input : fixed) {
    const std::string diff = disagreement(input);
    EXPECT_TRUE(diff.empty()) << "input [" << input << "]\n  " << diff;
  }
  std::mt19937_64 rng(61);
  for (int round = 0; round < 300; ++round) {
    std::string input;
    const int pieces = 1 + static_cast<int>(rng() % 5);
    for (int p = 0; p < pieces; ++p) {
      // Some runs cross a block of 1 KiB of the text.
      const std::size_t lengths[] = {1, 2, 3, 20, 140};
      const std::size_t n = lengths[rng() % 5];
      const std::string statement = rng() % 3 == 0 ? "var a=1;\n" : rng() % 2 == 0 ? "var a=1;" : "var b=2;";
      for (std::size_t k = 0; k < n; ++k) input += statement;
      const std::size_t inside = rng() % 3;
      for (std::size_t k = 0; k < inside; ++k) input += breaks[rng() % std::size(breaks)];
    }
    const std::string diff = disagreement(input);
    ASSERT_TRUE(diff.empty()) << "round " << round << " input [" << input << "]\n  " << diff;
  }
}

// Every text of up to kLength pieces over one alphabet.
void checkEveryText(const std::vector<std::string>& alphabet, int length) {
  std::vector<std::size_t> digits;
  int failures = 0;
  for (int n = 0; n <= length; ++n) {
    digits.assign(static_cast<std::size_t>(n), 0);
    for (;;) {
      std::string input;
      for (const std::size_t d : digits) input += alphabet[d];
      const std::string diff = disagreement(input);
      if (!diff.empty() && ++failures <= 5) ADD_FAILURE() << "input [" << input << "]\n  " << diff;
      std::size_t k = 0;
      while (k < digits.size() && ++digits[k] == alphabet.size()) digits[k++] = 0;
      if (k == digits.size()) break;
    }
  }
}

TEST(FastPasses, AgreeWithTheReferenceOnEveryShortText) {
  checkEveryText({"function f", "var f", "f", " ", ";", "(", "{", "}", "'", "\\", "\n", "x"}, 5);
}

TEST(FastPasses, AgreeWithTheReferenceOnEveryShortTextOfGluedKeywords) {
  checkEveryText({"function ", "var ", "f", "va", "r ", "x", ";", "{}", "\xC3\xA9", "'", "\n"}, 5);
}

}  // namespace
}  // namespace sweep
