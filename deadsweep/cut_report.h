// CutReport: the report lines of a sweep's walks, kept as the name's id, the
// kind and which line while the walks go, and written out once. A run of
// millions of cuts makes a report of tens of megabytes; held as text beside
// the sweep's tables it would add those megabytes to the sweep's peak, while
// an entry takes eight bytes and the text is made after the tables are gone.
#pragma once

#include <algorithm>
#include <array>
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
  // The same line `times` times in a row: a run of statements cut at once.
  void add(std::uint32_t name, Kind kind, Line line, std::size_t times) {
    if (times == 0) return;
    add(name, kind, line);
    --times;
    while (times > 0) {
      Entry& last = next[-1];
      const std::size_t room = UINT16_MAX - last.times;
      const std::size_t now = std::min(room, times);
      last.times = static_cast<std::uint16_t>(last.times + now);
      times -= now;
      if (times > 0) {
        add(name, kind, line);
        --times;
      }
    }
  }

  // A line that stands at least this many times in a row goes to the report
  // once, with its count: the copies are made as the report goes out.
  static constexpr std::size_t kHeldOnceFrom = 64;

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
    // The fixed pieces are stored as blocks of 16 or 32 bytes, with no call
    // and no length to look up; the room's kShortName bytes more hold what
    // such a block writes past a line's end.
    static_assert(kShortName >= 32);
    const auto block = [](std::string_view fixed) {
      std::array<char, 32> b{};
      std::copy(fixed.begin(), fixed.end(), b.begin());
      return b;
    };
    static constexpr std::array<std::array<char, 32>, 2> kPrefixBlocks = {block(prefixOf(Kind::functions)),
                                                                          block(prefixOf(Kind::vars))};
    static constexpr std::array<char, 32> kMultipleBlock = block(kMultiple);
    static constexpr std::array<char, 32> kGarbageBlock = block(kGarbage);
    static_assert(kMultiple.size() <= 32 && kGarbage.size() <= 16 && kLongestPrefix <= 16);
    // Of millions of names, where the bytes of the names a few lines on
    // stand, and those bytes, are asked for ahead: they are far out of the
    // cache, where the lines come one after another. The entries are read
    // a chunk at a time.
    constexpr std::size_t kWhereAhead = 16;
    constexpr std::size_t kBytesAhead = 8;
    for (std::size_t from = 0; from < count; from += kChunk) {
      const Entry* const chunk = chunks[from / kChunk].get();
      const std::size_t inChunk = std::min(kChunk, count - from);
      // The entry `ahead` places on, in this chunk or the next.
      const auto later = [&](std::size_t j, std::size_t ahead) -> const Entry* {
        if (j + ahead < inChunk) return chunk + j + ahead;
        if (from + j + ahead >= count) return nullptr;
        return chunks[(from + j + ahead) / kChunk].get() + (from + j + ahead) % kChunk;
      };
      for (std::size_t j = 0; j < inChunk; ++j) {
        const Entry& e = chunk[j];
        if (const Entry* w = later(j, kWhereAhead)) __builtin_prefetch(&names.where[w->name]);
        if (const Entry* w = later(j, kBytesAhead)) __builtin_prefetch(names[w->name].data());
        const std::string_view name = names[e.name];
        const bool multiple = e.line == Line::multipleDefinitions;
        const std::string_view prefix = prefixOf(e.kind);
        const std::size_t length = (multiple ? kMultiple.size() : 0) + prefix.size() + name.size() +
                                   (multiple ? 1 : kGarbage.size());
        if (length > kLongest || e.times >= kHeldOnceFrom) {
          flush();
          appendWhole(report, multiple ? kMultiple : std::string_view(), prefix, name,
                      multiple ? std::string_view("\n") : kGarbage, e.times);
          continue;
        }
        if (used + length > kRoom) flush();
        if (batch == nullptr) batch = report.room(kRoom + kShortName);
        char* at = batch + used;
        if (multiple) {
          std::memcpy(at, kMultipleBlock.data(), 32);
          at += kMultiple.size();
        }
        std::memcpy(at, kPrefixBlocks[index(e.kind)].data(), 16);
        at += prefix.size();
        copyName(at, name);
        at += name.size();
        if (multiple) {
          *at = '\n';
        } else {
          std::memcpy(at, kGarbageBlock.data(), 16);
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
    }
    flush();
    *this = CutReport();
  }

 private:
  Entry* next = nullptr;  // where the next entry goes, up to `chunkEnd`
  Entry* chunkEnd = nullptr;
  // A line made whole and held `times` times over: out of the loop that
  // makes the short lines, which it would otherwise slow.
  [[gnu::noinline]] static void appendWhole(ReportLines& report, std::string_view a, std::string_view b,
                                            std::string_view c, std::string_view d, std::size_t times) {
    std::string whole;
    whole.reserve(a.size() + b.size() + c.size() + d.size());
    whole.append(a).append(b).append(c).append(d);
    report.appendRepeated(whole, times);
  }
  [[gnu::noinline]] void addChunk() {
    chunks.push_back(std::make_unique_for_overwrite<Entry[]>(kChunk));
    next = chunks.back().get();
    chunkEnd = next + kChunk;
  }
};

}  // namespace sweep
