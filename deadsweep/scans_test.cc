// The quote tracker and the three scans that rely on it: where a cut starts
// and ends, and what the side-effect probe says; and the scans over a live
// text (the brace scan visits only the bytes it stops at, the statement scan
// jumps to them), against the same scans walking its live bytes one by one.
#include "deadsweep/scans.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/failure.h"
#include "deadsweep/live_text.h"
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

// The brace scan over plain bytes up to a bound: where it stops, or the
// bound; a backslash inside quotes escapes the byte after it also where
// that byte begins the next 64 the scan classifies.
TEST(FunctionRemovalEnd, BraceScanStopsBeforeABound) {
  struct Row {
    std::string text;
    std::size_t to;
    std::size_t stop;
  };
  const std::string escapedAt63 = "{'" + std::string(61, 'x') + "\\'}'}";  // the backslash at 63
  const std::string longBody = "{" + std::string(200, ' ') + "}";
  const Row rows[] = {
      {"function f() { return 1; }\n", 27, 25},
      {"function f() { return 1; }", 20, 20},  // the bound comes first
      {"f { '}' }", 9, 8},
      {"f } {", 5, 4},
      {escapedAt63, escapedAt63.size(), escapedAt63.size() - 1},
      {longBody, longBody.size(), longBody.size() - 1},
      {longBody, 100, 100},
      {"{ { } \"}\" }", 11, 10},                           // a quote after the first braces
      {"{" + std::string(70, ' ') + "}", 72, 71},          // past the first 64 bytes
      {"{ {" + std::string(62, ' ') + "} }", 68, 67},      // nested across them
      {"'{' { }", 7, 6},                                   // a quote first
      {"} { }", 5, 2},                                     // back to zero at an opening brace
      {"{ \\ }", 5, 4},                                    // a backslash outside quotes
      {"{\"" + std::string(63, '}') + "\"}", 67, 66},      // a quote open past the first 64
      {"{" + std::string(15, ' ') + "}", 17, 16},          // the closing brace opens the second 16
      {"{ {" + std::string(30, ' ') + "'}' } }", 40, 39},  // a quote first in the third 16
      {"{" + std::string(20, ' ') + "}", 15, 15},          // the bound inside the first 16
  };
  for (const Row& r : rows) EXPECT_EQ(braceScanStop(r.text, 0, r.to), r.stop) << r.text;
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

// Texts of the bytes the scans act on, with runs of plain bytes between them
// so that stops fall at every place of a 64-byte block, cut at random: a
// backslash just before a dead stretch or a block's end escapes the first
// live byte after it.
TEST(ScansOverLiveText, AgreeWithTheScansOverItsLiveBytes) {
  std::mt19937_64 rng(5);
  const std::string alphabet = "{}\"'\\;\n";
  for (int round = 0; round < 300; ++round) {
    const std::size_t size = 1 + rng() % 400;
    std::string text;
    while (text.size() < size) {
      const std::uint64_t pick = rng() % 7;
      if (pick < 2) {
        text.append(rng() % 40, 'a');
      } else if (pick == 2) {
        text += "function f";  // where a cut starts, and the scan may skip to the name
      } else {
        text += alphabet[rng() % alphabet.size()];
      }
    }
    LiveText live(text);
    for (int cuts = 0; cuts < 25; ++cuts) {
      const std::size_t start = rng() % text.size();
      live.cut(start, start + 1 + rng() % std::min<std::size_t>(text.size() - start, 1 + rng() % 30));
      std::vector<std::size_t> positions;  // of the live bytes, in order
      live.forEachLive(0, text.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t p = b; p < e; ++p) positions.push_back(p);
      });
      if (positions.empty()) break;
      const std::string bytes = live.liveBytes();
      const auto inText = [&](std::size_t at) { return at < positions.size() ? positions[at] : text.size(); };
      // Queries from random live bytes, and from those where a keyword starts.
      std::vector<std::size_t> keywords;
      for (std::size_t k = 0; k + 9 <= bytes.size(); ++k) {
        if (bytes.compare(k, 9, "function ") == 0) keywords.push_back(k);
      }
      for (int q = 0; q < 10; ++q) {
        const std::size_t from =
            q % 2 == 1 && !keywords.empty() ? keywords[rng() % keywords.size()] : rng() % positions.size();
        ASSERT_EQ(braceScanEnd(LiveCursor(live, positions[from])),
                  inText(braceScanEnd(ViewCursor{bytes, from})))
            << "from " << from << " in " << bytes;
        ASSERT_EQ(liveBraceScanEnd(live, positions[from]), inText(braceScanEnd(ViewCursor{bytes, from})))
            << "from " << from << " in " << bytes;
        // A scan that stopped at this live byte, or ran to the end.
        ViewCursor stopped{bytes, from};
        ASSERT_EQ(endAfterLiveStop(live, positions[from]), inText(endAfterStop(stopped)))
            << "from " << from << " in " << bytes;
        ASSERT_EQ(endAfterLiveStop(live, text.size()), text.size());
        std::vector<std::size_t> feeds;
        std::vector<std::size_t> modelFeeds;
        const std::size_t end =
            statementScanEnd(LiveCursor(live, positions[from]), [&] { feeds.push_back(0); });
        ViewCursor view{bytes, from};
        const std::size_t modelEnd = statementScanEnd(view, [&] { modelFeeds.push_back(0); });
        ASSERT_EQ(end, inText(modelEnd)) << "from " << from << " in " << bytes;
        ASSERT_EQ(feeds.size(), modelFeeds.size()) << "from " << from << " in " << bytes;
      }
    }
  }
}

}  // namespace
}  // namespace sweep
