// Random JavaScript-like texts for the checks of deadsweep against its
// reference model: a mix of well-formed declarations and loose pieces, over a
// few names that are prefixes and suffixes of each other, with the shapes
// that break fast passes (glued keywords, quotes and backslashes, non-ASCII
// word characters, long words and blank runs, CR LF, var statements that
// reach their line feed).
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace sweep {

struct RandomJavaScript {
  std::mt19937_64 rng;
  explicit RandomJavaScript(std::uint64_t seed) : rng(seed) {}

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
      case 7:
        // A quoted stretch long enough that probe paths through it are
        // remembered, sometimes left open.
        return std::string(oneOf({"'", "\""})) + std::string(500 + pick(300), 'z') +
               (pick(4) == 0 ? "" : oneOf({"'", "\"", "\\'"}));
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

}  // namespace sweep
