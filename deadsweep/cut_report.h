// CutReport: the report lines of a sweep's walks, kept as the name's id, the
// kind and which line while the walks go, and written out once. A run of
// millions of cuts makes a report of tens of megabytes; held as text beside
// the sweep's tables it would add those megabytes to the sweep's peak, while
// an entry takes eight bytes and the text is made after the tables are gone.
#pragma once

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
  };
  std::deque<Entry> lines;  // in chunks: no doubling either

  void add(std::uint32_t name, Kind kind, Line line) { lines.push_back({name, kind, line}); }

  // Appends the lines to `report`, with the names' bytes as the name table
  // holds them, and forgets them.
  void writeTo(ReportLines& report, const NameBytes& names) {
    static constexpr std::string_view kMultiple = "multiple definitions of ";
    static constexpr std::string_view kGarbage = " was garbage\n";
    for (const Entry& e : lines) {
      if (e.line == Line::multipleDefinitions) report.append(kMultiple);
      report.append(prefixOf(e.kind)).append(names[e.name]);
      report.append(e.line == Line::garbage ? kGarbage : std::string_view("\n"));
    }
    std::deque<Entry>().swap(lines);
  }
};

}  // namespace sweep
