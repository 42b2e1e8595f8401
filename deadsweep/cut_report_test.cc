// The report lines as written from the kept entries: each line of each kind
// and both kinds of declaration, a name long enough that its line no longer
// fits the room a line is made in, and lines enough to fill several of the
// report's chunks, which must hold them in order and whole.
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
  EXPECT_TRUE(lines.lines.empty());
}

}  // namespace
}  // namespace sweep
