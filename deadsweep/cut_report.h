// CutReport: the report lines of a sweep's walks, kept as the name's id, the
// kind and which line while the walks go, and written out once. A run of
// millions of cuts makes a report of tens of megabytes; held as text beside
// the sweep's tables it would add those megabytes to the sweep's peak, while
// an entry takes eight bytes and the text is made after the tables are gone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "common/report_lines.h"
#include "deadsweep/character_rules.h"
#include "deadsweep/name_table.h"

namespace sweep {

struct CutReport {
  enum class Line : unsigned char { multipleDefinitions, garbage };
  struct Entry {
    std::uint32_t name;
    Kind kind;
    Line line;
    // The same line this many times in a row: a repeated statement is cut
    // millions of times over, and the count fits the entry's padding.
    std::uint16_t times;
  };
  static_assert(sizeof(Entry) == 8);
  std::deque<Entry> lines;  // in chunks: no doubling either

  void add(std::uint32_t name, Kind kind, Line line) {
    if (!lines.empty()) {
      Entry& last = lines.back();
      if (last.name == name && last.kind == kind && last.line == line && last.times < UINT16_MAX) {
        ++last.times;
        return;
      }
    }
    lines.push_back({name, kind, line, 1});
  }

  // Appends the lines to `report`, with the names' bytes as the name table
  // holds them, and forgets them.
  void writeTo(ReportLines& report, const NameBytes& names) {
    static constexpr std::string_view kMultiple = "multiple definitions of ";
    static constexpr std::string_view kGarbage = " was garbage\n";
    static constexpr std::string_view kEnd = "\n";
    // A line is made here and appended whole: a report of millions of short
    // lines would otherwise take four appends a line. A line too long for
    // the room goes in its pieces.
    char room[256];
    for (const Entry& e : lines) {
      const std::string_view pieces[] = {e.line == Line::multipleDefinitions ? kMultiple : std::string_view(),
                                         prefixOf(e.kind), names[e.name],
                                         e.line == Line::garbage ? kGarbage : kEnd};
      std::size_t length = 0;
      for (const std::string_view piece : pieces) length += piece.size();
      if (length > sizeof room) {
        for (std::uint16_t k = 0; k < e.times; ++k) {
          for (const std::string_view piece : pieces) report.append(piece);
        }
        continue;
      }
      // A line repeated is made as many times over as the room holds, and
      // appended that many at a time.
      const std::size_t copies = std::min<std::size_t>(e.times, sizeof room / length);
      char* at = room;
      for (const std::string_view piece : pieces) at = std::copy(piece.begin(), piece.end(), at);
      for (std::size_t k = 1; k < copies; ++k) at = std::copy(room, room + length, at);
      std::size_t left = e.times;
      for (; left >= copies; left -= copies) report.append(std::string_view(room, copies * length));
      if (left > 0) report.append(std::string_view(room, left * length));
    }
    std::deque<Entry>().swap(lines);
  }
};

}  // namespace sweep
