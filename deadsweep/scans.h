// The character scans of the removal passes: where the brace scan and the
// statement scan end a cut, and the line-feed failure. The scans walk a
// cursor, so the same code runs over a plain text and over the live bytes of
// a text with cuts marked in it.
//
// A cursor has: bool done(), unsigned char byte(), std::size_t position()
// (of the current byte; the end of the text when done) and void advance().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "deadsweep/byte_masks.h"
#include "deadsweep/live_text.h"
#include "deadsweep/quote_tracker.h"

namespace sweep {

// Walks the bytes of a plain text from a position on.
struct ViewCursor {
  std::string_view text;
  std::size_t at;
  bool done() const { return at >= text.size(); }
  unsigned char byte() const { return static_cast<unsigned char>(text[at]); }
  std::size_t position() const { return at; }
  void advance() { ++at; }
};

// A var statement whose end deadsweep cannot see on its own line, at offset
// `at` of the text the pass was given.
[[noreturn]] void failAtLineFeed(std::string_view hit, std::size_t at);

// Moves a cursor that can jump (LiveCursor) to the next byte that can
// matter to a scan: outside quotes one of `outside` (which holds the
// quotes), inside them the closing quote or a backslash. A plain cursor
// walks byte by byte, as the reference passes in the tests do.
template <class Cursor, std::size_t N>
void skipToWhatMatters(Cursor& c, const QuoteTracker& quotes, const std::array<unsigned char, N>& outside) {
  if constexpr (requires { c.skipToAny(outside); }) {
    if (quotes.openQuote == 0) {
      c.skipToAny(outside);
    } else if (!quotes.escape) {
      c.skipToAny(std::array<unsigned char, 2>{quotes.openQuote, kBackslash});
    }
  }
}

// A scan's stops with the backslash, for a cursor that visits only the
// bytes it asks for: inside quotes the backslash passes over the byte after
// it, whatever that is.
template <std::size_t N>
constexpr std::array<unsigned char, N + 1> withBackslash(const std::array<unsigned char, N>& stops) {
  std::array<unsigned char, N + 1> out{};
  for (std::size_t k = 0; k < N; ++k) out[k] = stops[k];
  out[N] = kBackslash;
  return out;
}

// Hands a byte a visiting scan stops at to the quote tracker, which sees only
// those bytes: true when it lies outside quotes. Inside quotes a backslash
// escapes the byte after it, which the cursor then passes over (`next`).
inline bool outsideQuotes(QuoteTracker& quotes, unsigned char b, Visit& next) {
  next = Visit::goOn;
  if (quotes.outside(b)) return true;
  if (quotes.escape) {
    quotes.escape = false;  // the byte it escapes, as that byte arrives
    next = Visit::passNext;
  }
  return false;
}

// The end of a cut whose last byte is the cursor's current one: past it, and
// past one line feed more if one follows (a carriage return stops that).
template <class Cursor>
std::size_t endAfterStop(Cursor& c) {
  c.advance();
  if (!c.done() && c.byte() == kLineFeed) c.advance();
  return c.position();
}

// From the cursor on: one past the brace that brings the depth back to zero
// after an opening brace, counting braces outside quotes; the end of the text
// when there is none. Then one line feed more, if one follows.
template <class Cursor>
std::size_t braceScanEnd(Cursor c) {
  QuoteTracker quotes;
  bool opened = false;
  long long depth = 0;
  // Over a live text only the bytes the scan acts on are visited; a body
  // holds many, and most bytes between them. (The statement scan, whose
  // statements are mostly a few bytes, takes its first stop sooner by a
  // look at the next sixteen.)
  if constexpr (requires {
                  c.visitAny(kBraceScanStops, [](std::size_t, unsigned char) { return Visit::goOn; });
                }) {
    bool stopped = false;
    c.visitAny(withBackslash(kBraceScanStops), [&](std::size_t, unsigned char b) {
      Visit next;
      if (!outsideQuotes(quotes, b, next)) return next;
      if (b == kOpeningBrace) {
        opened = true;
        ++depth;
      } else if (b == kClosingBrace) {
        --depth;
      }
      stopped = opened && depth == 0;
      return stopped ? Visit::stop : Visit::goOn;
    });
    return stopped ? endAfterStop(c) : c.position();
  }
  for (; !c.done(); c.advance()) {
    skipToWhatMatters(c, quotes, kBraceScanStops);
    if (c.done()) break;
    const unsigned char b = c.byte();
    if (!quotes.outside(b)) continue;
    if (b == kOpeningBrace) {
      opened = true;
      ++depth;
    } else if (b == kClosingBrace) {
      --depth;
    }
    if (opened && depth == 0) return endAfterStop(c);
  }
  return c.position();
}

// The brace scan from `from` over the plain bytes of `text` before `to`:
// the byte it stops at, or `to` when it reaches `to` first. Most functions
// a walk cuts lie in one run of live bytes, which this reads with no cursor.
inline std::size_t braceScanStop(std::string_view text, std::size_t from, std::size_t to) {
  static constexpr auto kStops = withBackslash(kBraceScanStops);
  static constexpr std::array<unsigned char, 4> kBracesAndQuotes = {kOpeningBrace, kClosingBrace,
                                                                    kDoubleQuote, kApostrophe};
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
  bool opened = false;
  long long depth = 0;
  // Most bodies a walk cuts are a line of a few dozen bytes (`() { return
  // 1; }`): up to the first quote only the braces count, which each sixteen
  // bytes give at once, with no quote tracker, for up to 64 bytes; most
  // bodies end within the first two or three steps. At the first quote, or
  // past those bytes, the scan goes on below with the depth so far and fresh
  // quotes, as none was open.
  std::size_t at = from;
  const std::size_t lookedTo = std::min(to, from + 64);
  while (at < lookedTo) {
    const auto bits = eachByteBits16At(bytes, text.size(), at, kBracesAndQuotes);
    const std::uint32_t opening = bits[0];
    std::uint32_t braces = bits[0] | bits[1];
    std::uint32_t quotes = bits[2] | bits[3];
    if (lookedTo - at < 16) {
      const std::uint32_t within = (std::uint32_t{1} << (lookedTo - at)) - 1;
      braces &= within;
      quotes &= within;
    }
    if (quotes != 0) braces &= (quotes & (0 - quotes)) - 1;  // those before the first quote
    while (braces != 0) {
      const auto k = static_cast<unsigned>(__builtin_ctz(braces));
      braces &= braces - 1;
      if (((opening >> k) & 1U) != 0) {
        opened = true;
        ++depth;
      } else {
        --depth;
      }
      if (opened && depth == 0) return at + k;
    }
    if (quotes != 0) {
      at += static_cast<unsigned>(__builtin_ctz(quotes));
      break;
    }
    at += 16;
  }
  QuoteTracker quotes;
  bool passFirst = false;  // the first byte of the next block is escaped
  for (std::size_t block = at; block < to; block += 64) {
    std::uint64_t bits = anyByteBitsAt(bytes, text.size(), block, kStops);
    if (to - block < 64) bits &= (std::uint64_t{1} << (to - block)) - 1;
    if (passFirst) bits &= ~std::uint64_t{1};
    passFirst = false;
    while (bits != 0) {
      const auto k = static_cast<unsigned>(__builtin_ctzll(bits));
      bits &= bits - 1;
      const unsigned char b = bytes[block + k];
      Visit next;
      if (!outsideQuotes(quotes, b, next)) {
        if (next == Visit::passNext) {
          if (k == 63) {
            passFirst = true;
          } else {
            bits &= ~(std::uint64_t{1} << (k + 1));
          }
        }
        continue;
      }
      if (b == kOpeningBrace) {
        opened = true;
        ++depth;
      } else if (b == kClosingBrace) {
        --depth;
      }
      if (opened && depth == 0) return block + k;
    }
  }
  return to;
}

// What endAfterStop() gives over a live text for a scan that stopped at the
// live byte `stop`, or the text's size for one that ran to the end: the
// first live position after it, or after the line feed there. `next` is the
// first dead stretch after `stop`, where the caller knows it.
inline std::size_t endAfterLiveStop(const LiveText& live, std::size_t stop,
                                    LiveText::Stretches::const_iterator next) {
  if (stop >= live.size()) return live.size();
  // Stretches are never adjacent: a live position is one skip at most away.
  const auto liveFrom = [&](std::size_t at) {
    if (next != live.dead.end() && at == next->first) {
      at = next->second;
      next = LiveText::after(next);
    }
    return at;
  };
  std::size_t e = liveFrom(stop + 1);
  if (e < live.size() && static_cast<unsigned char>(live.text[e]) == kLineFeed) e = liveFrom(e + 1);
  return e;
}
inline std::size_t endAfterLiveStop(const LiveText& live, std::size_t stop) {
  return stop >= live.size() ? live.size() : endAfterLiveStop(live, stop, live.firstAfter(stop));
}

// braceScanEnd(LiveCursor(live, from)) for a live byte `from`: read as
// plain bytes up to the next dead stretch where it stops before that.
[[gnu::noinline]] inline std::size_t liveBraceScanEnd(const LiveText& live, std::size_t from) {
  const auto next = live.firstAfter(from);
  if (const auto* previous = live.dead.previousOf(next); previous != nullptr && from < previous->second) {
    return braceScanEnd(LiveCursor(live, from));  // `from` is dead after all
  }
  const std::size_t gap = next != live.dead.end() ? next->first : live.size();
  // A cut starts at its declaration's keyword and blank, where the scan
  // cannot stop: it reads from the name on, in one step fewer.
  constexpr std::string_view kKeyword = prefixOf(Kind::functions);
  const std::size_t scanFrom =
      gap - from >= kKeyword.size() &&
              std::memcmp(live.text.data() + from, kKeyword.data(), kKeyword.size()) == 0
          ? from + kKeyword.size()
          : from;
  const std::size_t stop = braceScanStop(live.text, scanFrom, gap);
  if (stop < gap) return endAfterLiveStop(live, stop, next);
  return braceScanEnd(LiveCursor(live, from));
}

// From the cursor on: one past the first semicolon outside quotes, or the
// end of the text; then one line feed more, if one follows. A line feed
// outside quotes before the semicolon calls `atLineFeed`, which raises the
// input-limit failure.
template <class Cursor, class OnLineFeed>
std::size_t statementScanEnd(Cursor c, OnLineFeed&& atLineFeed) {
  QuoteTracker quotes;
  for (; !c.done(); c.advance()) {
    skipToWhatMatters(c, quotes, kStatementScanStops);
    if (c.done()) break;
    const unsigned char b = c.byte();
    if (!quotes.outside(b)) continue;
    if (b == kSemicolon) return endAfterStop(c);
    if (b == kLineFeed) atLineFeed();
  }
  return c.position();
}

}  // namespace sweep
