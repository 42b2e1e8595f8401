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
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
  // The entries in chunks of 64 KiB that never move: no doubling, and a
  // new chunk only every eight thousand cuts, aside from the walk's step.
  static constexpr std::size_t kChunk = 8192;
  std::vector<std::unique_ptr<Entry[]>> chunks;
  std::size_t count = 0;

  CutReport() = default;
  // The ends point into the chunks, which a move hands over whole.
  CutReport(const CutReport&) = delete;
  CutReport& operator=(const CutReport&) = delete;
  CutReport(CutReport&& other) noexcept { *this = std::move(other); }
  CutReport& operator=(CutReport&& other) noexcept {
    chunks = std::move(other.chunks);
    count = std::exchange(other.count, 0);
    next = std::exchange(other.next, nullptr);
    chunkEnd = std::exchange(other.chunkEnd, nullptr);
    other.chunks.clear();
    return *this;
  }

  bool empty() const { return count == 0; }

  void add(std::uint32_t name, Kind kind, Line line) {
    if (count != 0) {
      Entry& last = next[-1];
      if (last.name == name && last.kind == kind && last.line == line && last.times < UINT16_MAX) {
        ++last.times;
        return;
      }
    }
    if (next == chunkEnd) addChunk();
    *next++ = {name, kind, line, 1};
    ++count;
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
    const auto entry = [&](std::size_t i) -> const Entry& { return chunks[i / kChunk][i % kChunk]; };
    for (std::size_t i = 0; i < count; ++i) {
      const Entry& e = entry(i);
      if (i + kWhereAhead < count) __builtin_prefetch(&names.where[entry(i + kWhereAhead).name]);
      if (i + kBytesAhead < count) __builtin_prefetch(names[entry(i + kBytesAhead).name].data());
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
    *this = CutReport();
  }

 private:
  Entry* next = nullptr;  // where the next entry goes, up to `chunkEnd`
  Entry* chunkEnd = nullptr;
  [[gnu::noinline]] void addChunk() {
    chunks.push_back(std::make_unique_for_overwrite<Entry[]>(kChunk));
    next = chunks.back().get();
    chunkEnd = next + kChunk;
  }
};

}  // namespace sweep
