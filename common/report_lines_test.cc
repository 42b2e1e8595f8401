// ReportLines keeps every byte in order across chunk edges, and a piece
// longer than a chunk whole, whether appended or written in place; bytes
// held once with a count come out that many times, in their place.
#include "common/report_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

// Lines written in place: room asked for, part of it written and taken,
// between appends; bytes written once stay where they were, so a writer may
// copy a line it made into the next room, wherever that is. Also with the
// chunks taken from spare pages that hold another stage's bytes, fewer than
// the report needs, and from fresh ones once those ran out.
TEST(ReportLines, RoomWrittenInPlaceKeepsWhatWasTaken) {
  for (const bool fromSpare : {false, true}) {
    std::mt19937 random(9);
    ReportLines lines;
    SparePages spare;
    if (fromSpare) {
      for (const std::size_t size : {std::size_t{2} << 20, std::size_t{1} << 16}) {
        ZeroedMemory memory(size, Pages::ordinary);
        std::memset(memory.data, '#', memory.size);
        spare.add(std::move(memory));
      }
      lines.spare = &spare;
    }
    std::string expected;
    const char* lastLine = nullptr;
    std::size_t lastLength = 0;
    while (expected.size() < 4 * ReportLines::kChunk) {
      if (random() % 5 == 0) {
        const std::string piece(random() % 30, static_cast<char>('A' + random() % 26));
        lines.append(piece);
        expected += piece;
        lastLine = nullptr;
        continue;
      }
      const std::size_t room =
          random() % 3 == 0 ? 1 + random() % (ReportLines::kChunk + 100) : 1 + random() % 64;
      char* at = lines.room(room);
      std::size_t taken = random() % (room + 1);
      if (lastLine != nullptr && lastLength <= room && random() % 2 == 0) {
        std::memcpy(at, lastLine, lastLength);  // the line before, copied again
        taken = lastLength;
      } else {
        for (std::size_t k = 0; k < room; ++k) at[k] = static_cast<char>('a' + random() % 26);
      }
      lines.took(taken);
      expected.append(at, taken);
      lastLine = at;
      lastLength = taken;
    }
    EXPECT_TRUE(lines.str() == expected) << "the report differs from what was taken, spare " << fromSpare;
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(spare.size(), 0U) << "the spare pages were not taken first";
  }
}

TEST(ReportLines, AppendingNothingLeavesItEmpty) {
  ReportLines lines;
  lines.append("");
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(lines.str(), "");
  lines.room(10);
  lines.took(0);
  EXPECT_TRUE(lines.empty()) << "room asked for and none taken";
  EXPECT_EQ(lines.str(), "");
}

// Repeated bytes between appended and in-place ones, against the plain
// string of all the copies: counts of one and more, bytes short and longer
// than the buffer the copies are made in, the same bytes held twice in a row
// (their counts add up) and other bytes between. Every piece given out is
// whole copies, and the pieces stop where the caller says so.
TEST(ReportLines, RepeatedBytesComeOutAsOftenAsHeld) {
  const std::string line = "var a was garbage\n";
  const std::string huge(ReportLines::kCopiesAtOnce + 3, 'h');
  struct Step {
    std::string bytes;
    std::size_t times;  // 0: appended once, written in place
  };
  const Step steps[] = {
      {"first\n", 0}, {line, 1},  {line, 70000}, {line, 5}, {"x", 0},  {line, 2},
      {huge, 3},      {"y\n", 0}, {"z", 100000}, {"", 4},   {line, 0}, {line, 3},
  };
  ReportLines lines;
  std::string expected;
  for (const Step& step : steps) {
    if (step.times == 0) {
      char* at = lines.room(step.bytes.size());
      std::copy(step.bytes.begin(), step.bytes.end(), at);
      lines.took(step.bytes.size());
      expected += step.bytes;
    } else {
      lines.appendRepeated(step.bytes, step.times);
      for (std::size_t k = 0; k < step.times; ++k) expected += step.bytes;
    }
  }
  EXPECT_TRUE(lines.str() == expected) << "the report differs from the copies held";
  std::string pieces;
  std::size_t calls = 0;
  lines.forEachPiece([&](std::string_view piece) {
    ++calls;
    pieces += piece;
    return true;
  });
  EXPECT_TRUE(pieces == expected);
  // 70000 + 5 copies of the line are held as one chunk, made a buffer at a time.
  EXPECT_LT(calls, 40U);
  std::string firstTwo;
  lines.forEachPiece([&](std::string_view piece) {
    firstTwo += piece;
    return firstTwo.size() < 7;
  });
  EXPECT_EQ(firstTwo, "first\n" + line);
}

// Lines made in place after bytes held once go on into chunks that grow as
// before, not into chunks as small as those bytes.
TEST(ReportLines, ChunksAfterRepeatedBytesGrowAsBefore) {
  ReportLines lines;
  lines.append("a\n");
  lines.appendRepeated("b\n", 1000);
  for (int k = 0; k < 100000; ++k) lines.append("var abc was garbage\n");
  EXPECT_LT(lines.chunks.size(), 12U);
  EXPECT_EQ(lines.str().size(), 2 + 2000 + std::size_t{100000} * 20);
}

TEST(ReportLines, NothingRepeatedLeavesItEmpty) {
  ReportLines lines;
  lines.appendRepeated("", 10);
  lines.appendRepeated("line\n", 0);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(lines.str(), "");
}

}  // namespace
}  // namespace sweep
