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
// that such names, however long, are counted without going over the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "deadsweep/character_rules.h"
#include "deadsweep/live_text.h"
#include "deadsweep/name_index.h"
#include "deadsweep/name_table.h"
#include "deadsweep/seam_window.h"
#include "deadsweep/token_store.h"

namespace sweep {

// Calls f(piece) for pieces of the live text that together hold all its
// bytes in order, each ending where no token spans (after an ASCII byte
// outside the name class, or at the end), so that the tokens of the pieces
// are those of the live text. Live bytes that stand in a long run are passed
// where they stand; the rest are gathered in the piece's room, about
// `chunk` bytes at a time.
template <class F>
void forEachLiveChunk(const LiveText& live, Piece& piece, F&& f, std::size_t chunk = std::size_t{64} * 1024) {
  const std::string_view text = live.text;
  std::string& room = piece.room;
  auto& runs = piece.runs;
  const auto bounds = [&](std::size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    return b < 0x80 && !isNameByte(b);
  };
  // The last byte in [from, to) after which no token goes on, or npos.
  const auto lastBound = [&](std::size_t from, std::size_t to) {
    for (std::size_t at = to; at > from;) {
      if (bounds(--at)) return at;
    }
    return std::string_view::npos;
  };
  const auto pass = [&](std::string_view bytes) {
    piece.bytes = bytes;
    f(std::as_const(piece));
  };
  std::size_t boundEnd = 0;  // just past the last bound gathered, or 0
  // Passes the gathered bytes up to `boundEnd` and keeps the rest.
  const auto flush = [&] {
    const std::size_t size = boundEnd;
    pass(std::string_view(room).substr(0, size));
    std::size_t holding = 0;  // the run that holds the first byte kept
    while (holding + 1 < runs.size() && runs[holding + 1].first <= size) ++holding;
    std::size_t kept = 0;
    if (size < room.size()) {
      runs[kept++] = {0, runs[holding].second + (size - runs[holding].first)};
      for (std::size_t i = holding + 1; i < runs.size(); ++i)
        runs[kept++] = {runs[i].first - size, runs[i].second};
    }
    runs.resize(kept);
    room.erase(0, size);
    boundEnd = 0;
  };
  room.clear();
  runs.clear();
  live.forEachLive(0, live.size(), [&](std::size_t begin, std::size_t end) {
    if (end - begin >= chunk) {
      // A long run: what is gathered goes with its first word, and the run
      // up to its last bound is passed where it stands.
      std::size_t first = begin;
      while (first < end && !bounds(first)) ++first;
      if (first < end) {
        if (!room.empty()) {
          runs.emplace_back(room.size(), begin);
          room.append(text.substr(begin, first + 1 - begin));
          boundEnd = room.size();
          flush();
          begin = first + 1;
        }
        const std::size_t last = lastBound(begin, end);
        if (last != std::string_view::npos) {
          runs.assign(1, {0, begin});
          pass(text.substr(begin, last + 1 - begin));
          runs.clear();
          begin = last + 1;
        }
      }
    }
    if (begin == end) return;
    const std::size_t offset = room.size();
    runs.emplace_back(offset, begin);
    room.append(text.substr(begin, end - begin));
    const std::size_t last = lastBound(begin, end);
    if (last != std::string_view::npos) boundEnd = offset + (last - begin) + 1;
    if (room.size() >= chunk && boundEnd > 0) flush();
  });
  if (!room.empty()) pass(room);
}

// The long runs of word characters in the live text (LongWords), of which
// those of name bytes only are its long tokens: kept by where they stand and
// by a hash of their bytes, not as copies. A cut changes only the runs of
// its window: those inside go, and a run the window begins or ends in,
// which a window passes only in part, is joined from its hash and the part
// the window holds. Runs that hold other characters are kept too, since a
// cut can take those characters out. So a long name that a seam forms is
// counted from the runs of its length and hash, each compared with it,
// never over the text.
struct LongWords {
  struct Word {
    std::size_t end;     // in the text, after its last byte
    std::size_t length;  // of its live bytes
    std::uint64_t hash;
  };
  // The nodes come from pools of their own sizes: a file of long names
  // glued at seams holds a long word every few dozen bytes, and a node from
  // the general heap costs a quarter more.
  std::pmr::unsynchronized_pool_resource nodes;
  std::pmr::map<std::size_t, Word> byStart{&nodes};
  std::pmr::set<std::tuple<std::uint64_t, std::size_t, std::size_t>> byHash{&nodes};  // (hash, length, start)

  LongWords() = default;
  LongWords(const LongWords&) = delete;
  LongWords& operator=(const LongWords&) = delete;

  static std::uint64_t hashOf(std::string_view bytes, std::uint64_t from = 0);
  void add(std::size_t start, const Word& w);
  // Takes out the runs that start in [from, to).
  void eraseFrom(std::size_t from, std::size_t to);
  // The run that holds the byte at `at` and starts before it, or null.
  const Word* holding(std::size_t at, std::size_t& start) const;
  // How many runs of the live text are `word`, of name bytes.
  long long count(const LiveText& live, std::string_view word) const;
};

// The count of every token (whole word of name bytes) in the live text,
// whatever its name, kept up to date from each cut's window once it is made:
// of up to kLongest bytes by copies, longer ones as LongWords.
struct WordCounts {
  // A window that is to keep these counts must pass every word of up to
  // this many bytes whole, so that no piece of a longer word at its edges
  // is taken for a word.
  static constexpr std::size_t kLongest = 64;

  bool made() const { return longWords != nullptr; }
  // Counts the tokens of the live text.
  void make(const LiveText& live);
  // Adds `delta` to the count of every token of up to kLongest bytes in
  // `text`, a window's live bytes, which no such token crosses the ends of.
  void add(std::string_view text, long long delta);
  // Brings the long words up to date once the cut [s, e) of `window` is
  // made: the window's words go, and those of its bytes as the cut leaves
  // them come, joined to the rest of a word its ends stand in.
  void cutLongWords(const SeamWindow& window, const LiveText& live);
  // The count of `word`, of name bytes, in `live`, the text the counts
  // were kept for.
  long long of(const LiveText& live, std::string_view word) const;
  const LongWords& longWordsKept() const { return *longWords; }

 private:
  std::unique_ptr<LongWords> longWords;  // made with the counts, in the room of a flag
  NameTable words;
  std::vector<long long> counts;  // by id in `words`
};

struct LateNames {
  // The names that wait to be counted, and by name id whether one waits.
  std::vector<std::uint32_t> waiting;
  std::vector<bool> waits;
  WordCounts words;  // made when a cut first declares a waiting name as the walking kind

  bool waitsToBeCounted(std::uint32_t id) const { return !waiting.empty() && id < waits.size() && waits[id]; }
  // A name first met at a seam: its count is not known until it is counted.
  void add(std::uint32_t id);
  // Counts every waiting name into `names`: from the word counts if they
  // are kept, or, with `keepWords` (a walk may ask now, and may again after
  // every cut), from word counts made now; else in one pass over the text,
  // which enters their tokens into `places` if it is kept. The store holds
  // no token of a name that waits, and takes none of a window's while it
  // waits; word counts give no places, so it goes when they are made.
  void countAll(NameIndex& names, const LiveText& live, TokenStore& places, bool keepWords);
};

}  // namespace sweep
