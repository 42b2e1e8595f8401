// The names a cut forms at its seam that the counts so far never looked
// for (LateNames), and how their tokens elsewhere in the live text get
// counted: those tokens were never counted, since no name held them.
//
// Counting a name anew costs a pass over the whole text, and a pass can
// form a new name at every cut (lines of `var x1function f1(){}y1 = 1;`:
// each cut of a function joins two words into a var name). Most such names
// cannot matter to the pass that forms them: a walk asks for the verdict of
// names declared as its own kind only. So a new name waits, uncounted, until
// a walk could ask for it: when a pass of its kind begins, which counts all
// that wait in one pass over the text, or when a cut declares it as the
// walking pass's own kind. Only in that second case, and only from then on,
// is the count of every word kept (WordCounts), from each cut's window, so
// that such names are counted without going over the text again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "deadsweep/character_rules.h"
#include "deadsweep/live_text.h"
#include "deadsweep/name_index.h"
#include "deadsweep/name_table.h"

namespace sweep {

// Calls f(chunk) for stretches of the live text's bytes that together hold
// them all in order, each ending where no token spans (after an ASCII byte
// outside the name class, or at the end), so that the tokens of the chunks
// are those of the live text. Live bytes that stand in a long run are passed
// where they stand; the rest are gathered in `room`. Positions are lost:
// this is for counting.
template <class F>
void forEachLiveChunk(const LiveText& live, std::string& room, F&& f) {
  constexpr std::size_t kChunk = std::size_t{64} * 1024;
  const std::string_view text = live.text;
  // The last byte in [from, to) after which no token goes on, or npos.
  const auto lastBound = [&](std::size_t from, std::size_t to) {
    for (std::size_t at = to; at > from;) {
      const auto b = static_cast<unsigned char>(text[--at]);
      if (b < 0x80 && !isNameByte(b)) return at;
    }
    return std::string_view::npos;
  };
  room.clear();
  live.forEachLive(0, live.size(), [&](std::size_t begin, std::size_t end) {
    if (end - begin >= kChunk) {
      const std::size_t bound = lastBound(begin, end);
      if (bound != std::string_view::npos) {
        if (room.empty()) {
          f(text.substr(begin, bound + 1 - begin));
        } else {
          room.append(text.substr(begin, bound + 1 - begin));
          f(std::string_view(room));
          room.clear();
        }
        begin = bound + 1;
      }
      room.append(text.substr(begin, end - begin));
      return;
    }
    room.append(text.substr(begin, end - begin));
    if (room.size() < kChunk) return;
    const std::size_t bound = lastBound(begin, end);  // in what came last: the rest holds none
    if (bound == std::string_view::npos) return;
    const std::size_t keep = end - bound - 1;  // the bytes after the bound
    f(std::string_view(room).substr(0, room.size() - keep));
    room.erase(0, room.size() - keep);
  });
  if (!room.empty()) f(std::string_view(room));
}

// The count of every token (whole word of name bytes) of up to kLongest
// bytes in the live text, whatever its name, kept up to date from each cut's
// window once it is made.
struct WordCounts {
  // Longer words are not counted: a name that long and new at a seam is
  // counted over the whole text. A window that is to keep these counts
  // must pass every word of up to this many bytes whole, so that no piece
  // of a longer word at its edges is taken for a word.
  static constexpr std::size_t kLongest = 64;

  bool made() const { return isMade; }
  // Counts the tokens of the live text.
  void make(const LiveText& live);
  // Adds `delta` to the count of every token of up to kLongest bytes in
  // `text`, a window's live bytes, which no such token crosses the ends of.
  void add(std::string_view text, long long delta);
  // The count of `word`, of up to kLongest name bytes.
  long long of(std::string_view word) const;

 private:
  bool isMade = false;
  NameTable words;
  std::vector<long long> counts;  // by id in `words`
};

struct LateNames {
  // The names that wait to be counted, and by name id whether one waits.
  std::vector<std::uint32_t> waiting;
  std::vector<bool> waits;
  WordCounts words;  // made when a cut first declares a waiting name as the walking kind

  bool waitsToBeCounted(std::uint32_t id) const { return id < waits.size() && waits[id]; }
  // A name first met at a seam: its count is not known until it is counted.
  void add(std::uint32_t id);
  // Counts every waiting name into `names`: from the word counts if they
  // are kept, or, with `keepWords` (a walk may ask now, and may again after
  // every cut), from word counts made now; else in one pass over the text.
  void countAll(NameIndex& names, const LiveText& live, bool keepWords);
};

}  // namespace sweep
