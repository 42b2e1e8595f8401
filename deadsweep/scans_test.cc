// The quote tracker and the three scans that rely on it: where a cut starts
// and ends, and what the side-effect probe says.
#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"
#include "deadsweep/quote_tracker.h"
#include "deadsweep/rule_scans.h"

namespace sweep {
namespace {

// For each byte of `text`, 'o' when it lies outside quotes, 'i' inside.
std::string outsideMap(std::string_view text) {
  QuoteTracker q;
  std::string map;
  for (const char c : text) map += q.outside(static_cast<unsigned char>(c)) ? 'o' : 'i';
  return map;
}

TEST(QuoteTracker, Transitions) {
  EXPECT_EQ(outsideMap(R"(a'b'c)"), "ooiio");
  EXPECT_EQ(outsideMap(R"("a'b"c)"), "oiiiio");
  EXPECT_EQ(outsideMap(R"('\'x'y)"), "oiiiio");
  EXPECT_EQ(outsideMap(R"('\\'y)"), "oiiio");
  EXPECT_EQ(outsideMap(R"(\'a')"), "ooii");  // a backslash outside quotes is plain
}

TEST(RemovalStart, FirstUnfollowedPlaceOfTheMatchedText) {
  struct Row {
    const char* text;
    const char* hit;
    std::size_t start;
  };
  const Row rows[] = {
      {"function foo() {}", "function foo", 0},
      {"// function foo\nfunction foo() {}", "function foo", 3},
      {"function foobar() {} function foo() {}", "function foo", 21},
      {"xfunction foo() {}", "function foo", 1},
      {"function afunction foo", "function foo", 10},
      {"var xvar xva; var xva;", "var xva", 5},
      {"var x", "var x", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(removalStart(r.text, r.hit), r.start) << r.text;
}

TEST(FunctionRemovalEnd, BracesOutsideQuotes) {
  struct Row {
    const char* text;
    std::size_t end;
  };
  const Row rows[] = {
      {"function f() { return 1; }\nnext", 27},    // with the line feed
      {"function f() { return 1; }\r\nnext", 26},  // a carriage return stops it
      {"function f() { '}' }x", 20},
      {"function f() { \"\\\"}\" }x", 22},
      {"function f() { { } } }", 20},
      {"function f() { never closed", 27},
      {"function f;", 11},                           // no brace: through the end
      {"function f } {x", 14},                       // depth below zero, back to zero at '{'
      {"function f() { // it's\n } ' }\nrest", 30},  // apostrophe in a comment
  };
  for (const Row& r : rows) EXPECT_EQ(functionRemovalEnd(r.text, 0), r.end) << r.text;
}

TEST(StatementRemovalEnd, SemicolonOutsideQuotes) {
  struct Row {
    const char* text;
    std::size_t end;
  };
  const Row rows[] = {
      {"var x = 5;\nnext", 11},   {"var s = 'a;b';", 14},
      {"var s = \"a\nb\";x", 14},  // a line feed inside quotes is no limit
      {"var r = /;/", 10},        {"var x = 5", 9},
      {"var x;\r\n", 6},
  };
  for (const Row& r : rows) EXPECT_EQ(statementRemovalEnd(r.text, 0, "var x"), r.end) << r.text;
}

TEST(StatementRemovalEnd, LineFeedBeforeTheSemicolonFails) {
  try {
    statementRemovalEnd("a; var x = {\n};", 3, "var x");
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.kind, FailureKind::inputLimit);
    EXPECT_EQ(f.offset, 3u);
    EXPECT_NE(f.message.find("'var x'"), std::string::npos) << f.message;
  }
}

TEST(HasPossibleSideEffect, Probe) {
  struct Row {
    const char* post;
    bool effect;
  };
  const Row rows[] = {
      {" = 5;", false},   {" = f();", true},         {" = 1, b = g();", true},
      {" = '(';", false}, {" = \"(\" + g();", true}, {" = 5", false},
      {"", false},        {" = ';' (", true},
  };
  for (const Row& r : rows) EXPECT_EQ(hasPossibleSideEffect(r.post, "var x", 0), r.effect) << r.post;
  EXPECT_THROW(hasPossibleSideEffect(" = 5\n;", "var x", 0), Failure);
  EXPECT_THROW(hasPossibleSideEffect(" = 'a' + b\n", "var x", 0), Failure);
}

}  // namespace
}  // namespace sweep
