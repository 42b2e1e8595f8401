// The product's passes against the reference model, byte for byte: the same
// text, the same report lines in the same order, and the same failure at the
// same place, on random texts built from the shapes that break such designs
// and on every short text over a small alphabet of pieces.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/run_program.h"
#include "deadsweep/passes.h"
#include "tests/models/reference_passes.h"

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

// Random texts: a mix of well-formed declarations and loose pieces, over a
// few names that are prefixes and suffixes of each other.
struct Generator {
  std::mt19937_64 rng;
  explicit Generator(std::uint64_t seed) : rng(seed) {}

  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng() % n); }
  template <std::size_t N>
  const char* oneOf(const char* const (&options)[N]) {
    return options[pick(N)];
  }

  std::string name() {
    static const char* const kNames[] = {"f", "fo", "foo", "oo", "a",        "ab",  "abc",  "bc",
                                         "x", "xf", "_",   "9",  "function", "var", "xvar", "fun"};
    return oneOf(kNames);
  }

  std::string piece() {
    static const char* const kLoose[] = {
        " ",         "\n",   "\r\n",     ";",        "(",          ")",        "{",
        "}",         "'",    "\"",       "\\",       ",",          "=",        "$",
        "//",        "x",    "é",        "\xC2\xA0", "\xCC\x81",   "\xD9\xA3", "\xF0\x9F\x98\x80",
        "function ", "var ", "function", "var",      "xfunction ", "avar ",    "\t",
    };
    switch (pick(12)) {
      case 0:
        return "function " + name() + "(){ " + body() + " }\n";
      case 1:
        return "var " + name() + " = " + expression() + ";\n";
      case 2:
        return name() + "();";
      case 3:
        return "var " + name() + " = " + expression() + "\n";  // no semicolon before the line feed
      case 4:
        return name();
      case 5:
        return longRun();
      case 6:
        // Leftovers of cuts that glue into long words or runs of blanks.
        return std::string(oneOf({"x", "ab", "  ", " ", "\xC3\xA9"})) + oneOf({"function ", "var "}) +
               name() +
               (pick(3) == 0 ? "(){ " + name() + "(); }\n" : std::string(oneOf({"(){}\n", " = 1;\n"})));
      default:
        return oneOf(kLoose);
    }
  }

  // Words and blank runs longer than any name, next to where cuts fall.
  std::string longRun() {
    std::string run;
    switch (pick(4)) {
      case 0:
        return std::string(1 + pick(300), 'a');
      case 1:
        return std::string(1 + pick(60), ' ');
      case 2:
        for (std::size_t i = 1 + pick(100); i > 0; --i) run += "\xE4\xB8\xAD";  // CJK, word characters
        return run;
      default:
        for (std::size_t i = 1 + pick(40); i > 0; --i) run += pick(3) ? "\xC3\xA9" : "b";
        return run;
    }
  }

  std::string body() {
    std::string b;
    for (std::size_t i = pick(4); i > 0; --i)
      b += pick(2) ? name() + "(); " : std::string(oneOf({"'", "{", "}", "x", "\"", "\\"}));
    return b;
  }

  std::string expression() {
    static const char* const kExpressions[] = {"1",          "f()",  "'a;b'", "\"(\"", "x, b = 2",
                                               "x, b = g()", "'\\'", "{",     "1 // c"};
    std::string e = oneOf(kExpressions);
    if (pick(3) == 0) e += " + " + name();
    return e;
  }

  std::string text() {
    std::string t;
    for (std::size_t i = 1 + pick(24); i > 0; --i) t += piece();
    return t;
  }
};

TEST(FastPasses, AgreeWithTheReferenceOnRandomTexts) {
  Generator gen(20261222);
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
  Generator gen(7);
  std::string filler;
  while (filler.size() < 160 * 1024) filler += "q = r + 1;\n";
  for (int round = 0; round < 60; ++round) {
    const std::string input = gen.text() + filler + gen.text() + gen.text() + filler + gen.text();
    const Outcome fast = reference::outcomeOf(sweepText, input);
    const Outcome model = reference::outcomeOf(reference::sweepText, input);
    ASSERT_TRUE(fast == model) << "round " << round << "\n  fast " << show(fast) << "\n  model "
                               << show(model);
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
