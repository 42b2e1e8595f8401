// ReportLines keeps every byte in order across chunk edges, and a piece
// longer than a chunk whole.
#include "common/report_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace sweep {
namespace {

TEST(ReportLines, KeepsEveryByteInOrderAcrossChunks) {
  std::mt19937 random(7);
  ReportLines lines;
  std::string expected;
  EXPECT_TRUE(lines.empty());
  // Pieces from empty to two chunks long, so that some fill a chunk exactly,
  // some start a new one and some need one of their own.
  while (expected.size() < 5 * ReportLines::kChunk) {
    const std::size_t length = random() % 4 == 0 ? random() % (2 * ReportLines::kChunk) : random() % 40;
    const std::string piece(length, static_cast<char>('a' + random() % 26));
    lines.append(piece).append("\n");
    expected += piece + "\n";
  }
  EXPECT_FALSE(lines.empty());
  EXPECT_TRUE(lines.str() == expected) << "the report differs from the pieces appended";
  for (const ReportLines::Chunk& chunk : lines.chunks) EXPECT_FALSE(chunk.empty());
}

TEST(ReportLines, AppendingNothingLeavesItEmpty) {
  ReportLines lines;
  lines.append("");
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(lines.str(), "");
}

}  // namespace
}  // namespace sweep
