// The report lines as written from the kept entries: each line of each kind
// and both kinds of declaration, a name long enough that its line no longer
// fits the room a line is made in, and lines enough to fill several of the
// report's chunks, which must hold them in order and whole; and the same
// line added many times in a row.
#include "deadsweep/cut_report.h"

#include <gtest/gtest.h>

#include <string>

namespace sweep {
namespace {

TEST(CutReport, LinesShortAndLongWrittenInOrder) {
  NameTable table;
  const std::string longName(300, 'n');
  const std::uint32_t shortId = table.add("foo");
  const std::uint32_t longId = table.add(longName);
  const std::uint32_t edgeId =
      table.add(std::string(256 - 9 - 13, 'e'));  // "function " + name + " was garbage\n"
  CutReport lines;
  std::string expected;
  for (int round = 0; round < 40000; ++round) {
    lines.add(shortId, Kind::functions, CutReport::Line::multipleDefinitions);
    expected += "multiple definitions of function foo\n";
    lines.add(shortId, Kind::vars, CutReport::Line::garbage);
    expected += "var foo was garbage\n";
    if (round % 1000 == 0) {
      lines.add(longId, Kind::functions, CutReport::Line::multipleDefinitions);
      expected += "multiple definitions of function " + longName + "\n";
      lines.add(longId, Kind::vars, CutReport::Line::garbage);
      expected += "var " + longName + " was garbage\n";
      lines.add(edgeId, Kind::functions, CutReport::Line::garbage);
      expected += "function " + std::string(table.name(edgeId)) + " was garbage\n";
    }
  }
  ReportLines report;
  lines.writeTo(report, table.names);
  EXPECT_GT(report.chunks.size(), 1U);
  EXPECT_EQ(report.str(), expected);
  EXPECT_TRUE(lines.empty());
}

// Names that are views of the text, the short ones copied as a block that
// reads on past them: a name at the text's very end, and one just far
// enough from it, written as they are, as is one longer than the block.
TEST(CutReport, NamesOfTheTextWrittenAsTheyAre) {
  const std::string longer(CutReport::kShortName + 5, 'L');
  const std::string text =
      "function f1(){} var " + longer + " ;" + std::string(CutReport::kShortName, ' ') + "function end";
  NameTable table(16, text);
  const auto view = [&](std::size_t at, std::size_t length) {
    return std::string_view(text).substr(at, length);
  };
  const std::uint32_t f1 = table.add(view(9, 2));
  const std::uint32_t big = table.add(view(20, longer.size()));
  const std::size_t endAt = text.size() - 3;
  const std::uint32_t atEnd = table.add(view(endAt, 3));
  const std::uint32_t fits = table.add(view(text.size() - CutReport::kShortName, 1));
  CutReport lines;
  lines.add(f1, Kind::functions, CutReport::Line::multipleDefinitions);
  lines.add(atEnd, Kind::functions, CutReport::Line::garbage);
  lines.add(big, Kind::vars, CutReport::Line::garbage);
  lines.add(f1, Kind::functions, CutReport::Line::garbage);
  lines.add(fits, Kind::vars, CutReport::Line::garbage);
  lines.add(atEnd, Kind::vars, CutReport::Line::multipleDefinitions);
  ReportLines report;
  lines.writeTo(report, table.names);
  EXPECT_EQ(report.str(), "multiple definitions of function f1\nfunction end was garbage\nvar " + longer +
                              " was garbage\nfunction f1 was garbage\nvar   was garbage\n"
                              "multiple definitions of var end\n");
}

// The same line many times in a row is kept as one entry with its count, up
// to the most the count holds; each run is written out as that many lines,
// and a line of another name, kind or wording between two runs keeps them
// apart.
TEST(CutReport, RepeatedLinesWrittenAsOftenAsAdded) {
  NameTable table;
  const std::uint32_t a = table.add("a");
  const std::uint32_t b = table.add("b");
  const std::string longName(300, 'n');
  const std::uint32_t longId = table.add(longName);
  struct Run {
    std::uint32_t name;
    Kind kind;
    CutReport::Line line;
    std::size_t times;
    const char* text;
  };
  const Run runs[] = {
      {a, Kind::vars, CutReport::Line::garbage, 3, "var a was garbage\n"},
      {a, Kind::functions, CutReport::Line::garbage, 1, "function a was garbage\n"},
      {a, Kind::functions, CutReport::Line::multipleDefinitions, 2, "multiple definitions of function a\n"},
      {a, Kind::functions, CutReport::Line::garbage, 1, "function a was garbage\n"},
      {b, Kind::vars, CutReport::Line::garbage, 65535 * 2 + 7, "var b was garbage\n"},
      {a, Kind::vars, CutReport::Line::garbage, 65535, "var a was garbage\n"},
      {longId, Kind::vars, CutReport::Line::garbage, 3, nullptr},
  };
  CutReport lines;
  std::string expected;
  for (const Run& r : runs) {
    const std::string line = r.text != nullptr ? r.text : "var " + longName + " was garbage\n";
    for (std::size_t k = 0; k < r.times; ++k) {
      lines.add(r.name, r.kind, r.line);
      expected += line;
    }
  }
  EXPECT_EQ(lines.count, 9U);  // b's run takes three entries
  ReportLines report;
  lines.writeTo(report, table.names);
  EXPECT_EQ(report.str(), expected);
}

// A run added with its count is kept as the same run added a line at a
// time: as many entries, split where the count is full, and the same lines;
// a run long enough is held once in the report with its count.
TEST(CutReport, RunAddedWithItsCountIsAsLineByLine) {
  NameTable table;
  const std::uint32_t a = table.add("a");
  const std::uint32_t b = table.add("b");
  for (const std::size_t times : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                                  std::size_t{65535}, std::size_t{65536}, std::size_t{65535 * 3 + 2}}) {
    CutReport oneByOne;
    CutReport atOnce;
    for (CutReport* lines : {&oneByOne, &atOnce}) {
      lines->add(a, Kind::vars, CutReport::Line::garbage);
      lines->add(b, Kind::vars, CutReport::Line::garbage);
    }
    for (std::size_t k = 0; k < times; ++k) oneByOne.add(b, Kind::vars, CutReport::Line::garbage);
    atOnce.add(b, Kind::vars, CutReport::Line::garbage, times);
    for (CutReport* lines : {&oneByOne, &atOnce}) lines->add(a, Kind::vars, CutReport::Line::garbage);
    EXPECT_EQ(atOnce.count, oneByOne.count) << times;
    ReportLines one;
    ReportLines once;
    oneByOne.writeTo(one, table.names);
    atOnce.writeTo(once, table.names);
    std::string expected = "var a was garbage\n";
    for (std::size_t k = 0; k < times + 1; ++k) expected += "var b was garbage\n";
    expected += "var a was garbage\n";
    EXPECT_TRUE(one.str() == expected) << times;
    EXPECT_TRUE(once.str() == expected) << times;
    if (times >= CutReport::kHeldOnceFrom) {
      EXPECT_LT(once.chunks.size(), 5U) << times;
    }
  }
}

}  // namespace
}  // namespace sweep
