// ReportLines: the report lines of a sweep's walks, kept as the name's id,
// the kind and which line while the walks go, and written out once. A run
// of millions of cuts makes a report of tens of megabytes; grown line by
// line, its last doubling held it twice over, beside the sweep's tables.
// Written once at the end, after the tables are gone, it is sized once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deadsweep/character_rules.h"
#include "deadsweep/name_table.h"

namespace sweep {

struct ReportLines {
  enum class Line : unsigned char { multipleDefinitions, garbage };
  struct Entry {
    std::uint32_t name;
    Kind kind;
    Line line;
  };
  std::deque<Entry> lines;  // in chunks: no doubling either

  void add(std::uint32_t name, Kind kind, Line line) { lines.push_back({name, kind, line}); }

  // Appends the lines to `report`, with the names' bytes as the name table
  // holds them (`arena`, `spans`), and forgets them.
  void writeTo(std::string& report, std::string_view arena, const std::vector<NameTable::Span>& spans) {
    static constexpr std::string_view kMultiple = "multiple definitions of ";
    static constexpr std::string_view kGarbage = " was garbage\n";
    const auto nameOf = [&](const Entry& e) {
      return arena.substr(spans[e.name].offset, spans[e.name].length);
    };
    std::size_t size = report.size();
    for (const Entry& e : lines) {
      const std::size_t hit = prefixOf(e.kind).size() + spans[e.name].length;
      size += e.line == Line::garbage ? hit + kGarbage.size() : kMultiple.size() + hit + 1;
    }
    report.reserve(size);
    for (const Entry& e : lines) {
      if (e.line == Line::multipleDefinitions) report.append(kMultiple);
      report.append(prefixOf(e.kind)).append(nameOf(e));
      report.append(e.line == Line::garbage ? kGarbage : std::string_view("\n"));
    }
    std::deque<Entry>().swap(lines);
  }
};

}  // namespace sweep
