// CutReport: the report lines of a sweep's walks, kept as the name's id, the
// kind and which line while the walks go, and written out once. A run of
// millions of cuts makes a report of tens of megabytes; held as text beside
// the sweep's tables it would add those megabytes to the sweep's peak, while
// an entry takes eight bytes and the text is made after the tables are gone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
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

  // Names up to this long are copied as a block of this size (writeTo).
  static constexpr std::size_t kShortName = 32;

  // Appends the lines to `report`, with the names' bytes as the name table
  // holds them, and forgets them.
  void writeTo(ReportLines& report, const NameBytes& names) {
    static constexpr std::string_view kMultiple = "multiple definitions of ";
    static constexpr std::string_view kGarbage = " was garbage\n";
    // Lines are made in place in the report, in a batch of room taken
    // whole: a report of millions of short lines would otherwise take an
    // append a line. A line too long for the room goes in its pieces. The
    // room has kShortName bytes more, for a name copied whole block.
    static constexpr std::size_t kRoom = std::size_t{16} * 1024;
    static constexpr std::size_t kLongest = 256;
    char* batch = nullptr;  // the room, where one is taken
    std::size_t used = 0;
    const auto flush = [&] {
      if (batch != nullptr) report.took(used);
      batch = nullptr;
      used = 0;
    };
    // A name of the text (most are) with kShortName bytes of the text from
    // its start is copied as one block of that size, with no call: a name
    // is mostly a dozen bytes, and a call to copy it was a tenth of a cut.
    const auto textFrom = reinterpret_cast<std::uintptr_t>(names.stable.data());
    const std::uintptr_t textEnd = textFrom + names.stable.size();
    const auto copyName = [&](char* to, std::string_view name) {
      const auto from = reinterpret_cast<std::uintptr_t>(name.data());
      if (name.size() <= kShortName && from >= textFrom && from + kShortName <= textEnd) {
        std::memcpy(to, name.data(), kShortName);
      } else {
        std::memcpy(to, name.data(), name.size());
      }
    };
    // Of millions of names, where the bytes of the names a few lines on
    // stand, and those bytes, are asked for ahead: they are far out of the
    // cache, where the lines come one after another.
    constexpr std::size_t kWhereAhead = 16;
    constexpr std::size_t kBytesAhead = 8;
    auto where = lines.begin();
    auto bytes = lines.begin();
    for (std::size_t k = 0; k < kWhereAhead && where != lines.end(); ++k) ++where;
    for (std::size_t k = 0; k < kBytesAhead && bytes != lines.end(); ++k) ++bytes;
    for (const Entry& e : lines) {
      if (where != lines.end()) __builtin_prefetch(&names.where[(where++)->name]);
      if (bytes != lines.end()) __builtin_prefetch(names[(bytes++)->name].data());
      const std::string_view name = names[e.name];
      const bool multiple = e.line == Line::multipleDefinitions;
      const std::string_view prefix = prefixOf(e.kind);
      const std::size_t length =
          (multiple ? kMultiple.size() : 0) + prefix.size() + name.size() + (multiple ? 1 : kGarbage.size());
      if (length > kLongest) {
        flush();
        for (std::uint16_t k = 0; k < e.times; ++k) {
          if (multiple) report.append(kMultiple);
          report.append(prefix);
          report.append(name);
          report.append(multiple ? std::string_view("\n") : kGarbage);
        }
        continue;
      }
      if (used + length > kRoom) flush();
      if (batch == nullptr) batch = report.room(kRoom + kShortName);
      // The fixed pieces by copies of their fixed sizes, which take no call.
      char* at = batch + used;
      const auto put = [&](std::string_view fixed) {
        std::memcpy(at, fixed.data(), fixed.size());
        at += fixed.size();
      };
      if (multiple) put(kMultiple);
      put(e.kind == Kind::functions ? prefixOf(Kind::functions) : prefixOf(Kind::vars));
      copyName(at, name);
      at += name.size();
      if (multiple) {
        *at = '\n';
      } else {
        put(kGarbage);
      }
      used += length;
      // A line repeated is copied from the one just made, which stays where
      // it is when the room is taken and a new one asked for.
      for (std::uint16_t k = 1; k < e.times; ++k) {
        const char* made = batch + used - length;
        if (used + length > kRoom) {
          flush();
          batch = report.room(kRoom + kShortName);
        }
        std::memcpy(batch + used, made, length);
        used += length;
      }
    }
    flush();
    std::deque<Entry>().swap(lines);
  }
};

}  // namespace sweep
