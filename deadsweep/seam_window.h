// SeamWindow: the stretch of live text around a cut [s, e) outside which no
// token, candidate or keyword look-back changes when the cut is made, as
// its live bytes before the cut and after it. The sweep takes the tokens
// and candidates of the first away and adds those of the second.
//
// Going out from the cut, the window stops at a byte that no token,
// candidate or look-back can span: an ASCII byte outside the name class
// other than the blank, a character that is no word character, or the
// second of two blanks (a keyword takes one blank, a name none). Inside a
// word longer than any name and a keyword with its blank it stops early:
// such a word is no name, and the keyword letters it can hold lie in its
// last few bytes. So the leftovers of many cuts that glue into one long
// word or one long run of blanks cost nothing per cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deadsweep/character_rules.h"
#include "deadsweep/live_text.h"
#include "deadsweep/text_scan.h"

namespace sweep {

// The window passes whole every run of word bytes up to this long, for names
// of at most `longestName` bytes: the longest name, then the longest keyword
// with its blank, and one byte more. So it passes whole every name (whose
// run decides the skip flags after it) and every keyword's letters (which a
// cut may join into a keyword across the seam), with room to spare.
constexpr std::size_t longWordBound(std::size_t longestName) { return longestName + kLongestPrefix + 1; }
// How far past the bound a long word after the cut must go on before the
// window may end inside it: past twice a keyword's letters, so that no
// keyword at the word's end can reach back to where the window ends.
constexpr std::size_t kLongWordMargin = 2 * kLongestKeyword;

// The live bytes of [from, to), and where each run of them stands. They are
// the text's own bytes where they stand in one run, else gathered in `room`.
struct Piece {
  std::string_view bytes;
  std::string room;
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // (offset in bytes, position in the text)

  // The position in the text of the byte at `offset` of `bytes`.
  std::size_t positionOf(std::size_t offset) const {
    auto it = std::upper_bound(runs.begin(), runs.end(), std::make_pair(offset, SIZE_MAX));
    --it;
    return it->second + (offset - it->first);
  }
};

using Stretches = std::vector<std::pair<std::size_t, std::size_t>>;  // [begin, end) each

// Where the window around a cut at `s` begins, and where the one around a
// cut ending at `e` ends, for names of at most `longestName` bytes. With
// `shortcut`, the end may lie inside a long word after the cut, and says so.
std::size_t windowStart(const LiveText& live, std::size_t s, std::size_t longestName);
std::pair<std::size_t, bool> windowEnd(const LiveText& live, std::size_t e, std::size_t longestName,
                                       bool shortcut);

// The window of one cut, with room kept from one cut to the next: a pass
// makes thousands of cuts of a few hundred bytes each.
struct SeamWindow {
  std::size_t from = 0;             // where the window begins
  std::size_t to = 0;               // and where it ends: a live byte, or the text's end
  Piece before;                     // its live bytes as they are
  Piece after;                      // and as they will be once [s, e) is cut
  Stretches stretches;              // its live stretches, as they are
  std::vector<Candidate> found[2];  // the candidates of `after`, per kind

  // Finds the window of a cut [s, e) that starts at a candidate's keyword
  // and ends after an ASCII byte or at the end, before it is made.
  void around(const LiveText& live, std::size_t s, std::size_t e, std::size_t longestName);

  // The only tokens of the window that a cut [s, e) changes are those of
  // the cut and the words that meet at its seam: every other token of the
  // window keeps its bytes and its bounds. This is the stretch that holds
  // them, bounded by an ASCII byte outside the name class (which no token
  // spans) or the window's ends, as a stretch of `after` and as the
  // positions in the text whose tokens it replaces.
  struct SeamWords {
    std::size_t begin;  // in `after`
    std::size_t end;
    std::size_t from;  // in the text: the first byte of the stretch, or `s`
    std::size_t to;    // after its last byte before the cut, or `e`
  };
  SeamWords seamWords(std::size_t s, std::size_t e) const;
};

}  // namespace sweep
