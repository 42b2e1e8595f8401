// Finding the window of a cut and its live bytes before and after it.
#include "deadsweep/seam_window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "common/utf8.h"
#include "deadsweep/byte_masks.h"
#include "deadsweep/word_character.h"

namespace sweep {
namespace {

// The pieces of a window: its live bytes as they are, and as they will be
// once [s, e) is cut. The pieces' room is kept from the cut before. A window
// that holds a long cut is mostly that cut, so the bytes before it are not
// copied while they stand in one run.
void makePieces(const LiveText& live, const Stretches& stretches, std::size_t s, std::size_t e, Piece& before,
                Piece& after) {
  for (Piece* piece : {&before, &after}) {
    piece->room.clear();
    piece->runs.clear();
  }
  const auto append = [&](Piece& piece, std::size_t begin, std::size_t end) {
    if (begin >= end) return;
    piece.runs.emplace_back(piece.room.size(), begin);
    piece.room.append(live.text.substr(begin, end - begin));
  };
  for (const auto& [begin, end] : stretches) {
    append(after, begin, std::min(end, s));
    append(after, std::max(begin, e), end);
  }
  // Zero bytes after them: the candidates of both kinds are found 64
  // places at a time, and the last step reads them.
  const std::size_t size = after.room.size();
  after.room.append(kCandidatePadding, '\0');
  after.bytes = std::string_view(after.room).substr(0, size);
  if (stretches.size() == 1) {
    const auto [begin, end] = stretches.front();
    before.runs.emplace_back(0, begin);
    before.bytes = live.text.substr(begin, end - begin);
    return;
  }
  for (const auto& [begin, end] : stretches) append(before, begin, end);
  before.bytes = before.room;
}

// True when a candidate's name in `piece` runs to the piece's end, so that
// the window may have cut it short.
bool nameReachesEnd(const std::vector<Candidate>& found, const Piece& piece) {
  return !found.empty() && found.back().nameEnd == piece.bytes.size();
}

// Most windows end a few bytes after the cut, at the first ASCII byte that
// is neither a name byte nor a blank, or at a second blank: the 64 live
// bytes from `at` on (to `gap`) are classified at once. Where they hold
// such a byte with only ASCII before it, and too few bytes before it for a
// long word, it is where the window ends. Otherwise nothing is said.
std::optional<std::size_t> nearEnd(std::string_view text, std::size_t at, std::size_t gap,
                                   std::size_t limit) {
  if (at >= gap) return std::nullopt;
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  static constexpr std::array<unsigned char, 1> kBlanks = {kBlank};
  const ByteMasks m = byteMasksAt(bytes, text.size(), at);
  const std::uint64_t blanks = anyByteBitsAt(bytes, text.size(), at, kBlanks);
  const std::uint64_t inStretch = gap - at >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (gap - at)) - 1;
  const std::uint64_t stops = ((~m.name & ~blanks & ~m.high) | (blanks & (blanks << 1))) & inStretch;
  if (stops == 0) return std::nullopt;
  const auto first = static_cast<std::size_t>(__builtin_ctzll(stops));
  if (first > limit || (m.high & ((std::uint64_t{1} << first) - 1)) != 0) return std::nullopt;
  return at + first;
}

}  // namespace

std::size_t windowStart(const LiveText& live, std::size_t s, std::size_t longestName) {
  const std::size_t limit = longWordBound(longestName);
  std::size_t run = 0;                         // bytes of the word being passed
  std::size_t right = std::string_view::npos;  // the live byte passed last, to the right
  bool rightIsBlank = false;
  // Live stretch by live stretch, right to left: [floor, at) is live.
  std::size_t at = s;
  auto next = live.firstFrom(at);
  for (;;) {
    auto previous = next;
    const bool deadBefore = previous != live.dead.begin();
    std::size_t floor = 0;
    if (deadBefore) {
      --previous;
      if (previous->second >= at) {  // `at` ends a dead stretch: step over it
        at = previous->first;
        next = previous;
        continue;
      }
      floor = previous->second;
    }
    for (std::size_t p = at; p > floor;) {
      --p;
      const auto b = static_cast<unsigned char>(live.text[p]);
      if (b == kBlank) {
        if (rightIsBlank) return right;
        rightIsBlank = true;
        run = 0;
      } else if (b < 0x80) {
        if (!isNameByte(b)) return p + 1;
        rightIsBlank = false;
        if (++run > limit) return p;
      } else {
        std::size_t lead = p;  // characters never straddle a dead stretch
        while (lead > floor && (static_cast<unsigned char>(live.text[lead]) & 0xC0) == 0x80) --lead;
        if (!wordCharacterAt(live.text, lead)) return p + 1;
        rightIsBlank = false;
        run += p - lead + 1;
        p = lead;
        if (run > limit) return p;
      }
      right = p;
    }
    if (!deadBefore) return 0;
    at = previous->first;
    next = previous;
  }
}

// Going forward from the cut by the same rules. With `shortcut` it stops
// inside a long word too, and says so; it then stops well before the word's
// last bytes, where a keyword of a candidate may stand.
std::pair<std::size_t, bool> windowEnd(const LiveText& live, std::size_t e, std::size_t longestName,
                                       bool shortcut) {
  const std::size_t limit = longWordBound(longestName);
  const std::size_t size = live.size();
  std::size_t run = 0;
  std::size_t stop = std::string_view::npos;  // where to stop once the word is known long
  bool leftIsBlank = false;
  // Live stretch by live stretch, left to right: [at, gap) is live. The
  // window is mostly a few bytes, so one look-up of the dead stretches
  // (the one after `e`, and the one before it, which may hold it) is all.
  std::size_t at = e;
  auto next = live.firstAfter(e);
  if (next != live.dead.begin()) {
    const auto holder = live.before(next);
    if (at < holder->second) at = holder->second;
  }
  if (const std::optional<std::size_t> end =
          nearEnd(live.text, at, next != live.dead.end() ? next->first : size, limit)) {
    return {*end, false};
  }
  for (;;) {
    const std::size_t gap = next != live.dead.end() ? next->first : size;
    for (std::size_t p = at; p < gap;) {
      const auto b = static_cast<unsigned char>(live.text[p]);
      std::size_t length = 1;
      if (b == kBlank) {
        if (leftIsBlank) return {p, false};
        leftIsBlank = true;
        run = 0;
        stop = std::string_view::npos;
        ++p;
        continue;
      }
      if (b < 0x80) {
        if (!isNameByte(b)) return {p, false};
      } else {
        if (!wordCharacterAt(live.text, p)) return {p, false};
        length = decodeAt(live.text, p).length;
      }
      leftIsBlank = false;
      run += length;
      if (shortcut && run > limit) {
        if (stop == std::string_view::npos) stop = p;
        if (run > limit + kLongWordMargin) return {stop, true};
      }
      p += length;  // characters never straddle a dead stretch
    }
    if (gap >= size) return {size, false};
    at = next->second;  // stretches are never adjacent: live again here
    next = live.after(next);
  }
}

void SeamWindow::around(const LiveText& live, std::size_t s, std::size_t e, std::size_t longestName) {
  from = windowStart(live, s, longestName);
  bool shortened = false;
  std::tie(to, shortened) = windowEnd(live, e, longestName, true);
  for (;;) {
    stretches.clear();
    live.forEachLive(from, to,
                     [&](std::size_t begin, std::size_t end) { stretches.emplace_back(begin, end); });
    makePieces(live, stretches, s, e, before, after);
    bool reaches = false;
    findBothCandidates(after.bytes, found, after.bytes.size() + kCandidatePadding);
    for (const Kind kind : kKinds) {
      reaches =
          reaches || (shortened && (nameReachesEnd(found[index(kind)], after) ||
                                    nameReachesEnd(findCandidates(before.bytes, prefixOf(kind)), before)));
    }
    // A name that runs into the long word after the cut: take the word whole.
    if (!reaches) return;
    std::tie(to, shortened) = windowEnd(live, e, longestName, false);
  }
}

SeamWindow::SeamWords SeamWindow::seamWords(std::size_t s, std::size_t e) const {
  std::size_t seam = 0;  // the live bytes of the window before `s`
  for (const auto& [begin, end] : stretches) seam += std::min(end, s) > begin ? std::min(end, s) - begin : 0;
  const std::string_view bytes = after.bytes;
  const auto bounds = [&](std::size_t at) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    return b < 0x80 && !isNameByte(b);
  };
  std::size_t begin = seam;
  while (begin > 0 && !bounds(begin - 1)) --begin;
  std::size_t end = seam;
  while (end < bytes.size() && !bounds(end)) ++end;
  return {begin, end, begin < seam ? after.positionOf(begin) : s,
          end > seam ? after.positionOf(end - 1) + 1 : e};
}

}  // namespace sweep
