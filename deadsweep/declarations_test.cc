// The declaration scan: exact blank, greedy name, keywords anywhere, and
// matches that never overlap.
#include "deadsweep/declarations.h"

#include <gtest/gtest.h>

#include <string>

namespace sweep {
namespace {

// "begin:name" for each declaration, joined by blanks.
std::string scan(std::string_view text, std::string_view keyword) {
  std::string out;
  for (const Declaration& d : findDeclarations(text, keyword)) {
    if (!out.empty()) out += ' ';
    out += std::to_string(d.begin) + ":" + std::string(d.name);
    // The table lists only offsets and names, so the hit is checked here for every row: rebuilt
    // from its parts, then read back from the text at its offset.
    EXPECT_EQ(d.hit, std::string(keyword) + " " + std::string(d.name));
    EXPECT_EQ(text.substr(d.begin, d.hit.size()), d.hit);
  }
  return out;
}

TEST(FindDeclarations, Table) {
  struct Row {
    const char* text;
    const char* keyword;
    const char* found;
  };
  // An empty result means no declaration: two blanks, a tab, a newline, a capital F, or a `$` or
  // bracket where the name should start. A name stops before `$` and before a byte above 0x7F, and
  // may start with a digit. In "var xvar y" the name takes bytes 4 to 7, so the "var " at 5 is
  // never tried.
  const Row rows[] = {
      {"function foo(a) { return a; }", "function", "0:foo"},
      {"var a = 1; var b = 2;", "var", "0:a 11:b"},
      {"myfunction foo", "function", "2:foo"},
      {"function  foo", "function", ""},
      {"function\tfoo function\nfoo Function foo function $foo function (a)", "function", ""},
      {"function foo$bar", "function", "0:foo"},
      {"function foo\xC3\xA9", "function", "0:foo"},
      {"function function foo", "function", "0:function"},
      {"var xvar y", "var", "0:xvar"},
      {"var a var b", "var", "0:a 6:b"},
      {"function 9lives function _", "function", "0:9lives 16:_"},
      {"// function foo\n'var x'", "function", "3:foo"},
      {"'var x'", "var", "1:x"},
      {"x = function f", "function", "4:f"},
      {"x = function ", "function", ""},
      {"", "var", ""},
  };
  for (const Row& r : rows) {
    const std::string expected = r.found;
    EXPECT_EQ(scan(r.text, r.keyword), expected) << r.text;
  }
}

}  // namespace
}  // namespace sweep
