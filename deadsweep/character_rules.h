// The character-level rules of deadsweep in one place: the two kinds of
// declaration with their keyword texts, the name class their names are made
// of, the quote bytes and the backslash, and the bytes at which each scan
// stops. Every scan, the fast ones and the ones the reference model walks,
// takes its bytes from here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace sweep {

// The two kinds of declaration, each with its own pass.
enum class Kind : unsigned char { functions = 0, vars = 1 };
constexpr std::size_t index(Kind k) { return static_cast<std::size_t>(k); }
constexpr Kind kKinds[] = {Kind::functions, Kind::vars};

// The one blank between a keyword and its name.
constexpr unsigned char kBlank = ' ';

// The keyword and the one blank that come before a declared name.
constexpr std::string_view kPrefix[2] = {"function ", "var "};
constexpr std::string_view prefixOf(Kind k) { return kPrefix[index(k)]; }
constexpr std::string_view keywordOf(Kind k) { return prefixOf(k).substr(0, prefixOf(k).size() - 1); }
// The longest keyword and blank ("function "), and its letters alone.
constexpr std::size_t kLongestPrefix = std::max(kPrefix[0].size(), kPrefix[1].size());
constexpr std::size_t kLongestKeyword = kLongestPrefix - 1;

// The 63 ASCII bytes A-Z, a-z, 0-9 and "_" that declared names are made of.
// Within ASCII they are exactly the word characters. byte_masks.h tests the
// same class sixteen bytes at a time; its tests hold it to this one.
constexpr bool isNameByteByRanges(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}
// The same class as one flag per byte: the byte-by-byte walks (the seam's
// window, a candidate's name) test it at every byte, and a look-up is one
// load where the ranges are four compares and their branches.
inline constexpr std::array<bool, 256> kNameBytes = [] {
  std::array<bool, 256> flags{};
  for (std::size_t b = 0; b < flags.size(); ++b) flags[b] = isNameByteByRanges(static_cast<unsigned char>(b));
  return flags;
}();
constexpr bool isNameByte(unsigned char b) { return kNameBytes[b]; }

// Quoted stretches open and close at these; a backslash inside them escapes
// the next byte.
constexpr unsigned char kDoubleQuote = '"';
constexpr unsigned char kApostrophe = '\'';
constexpr unsigned char kBackslash = '\\';
constexpr bool isQuote(unsigned char b) { return b == kDoubleQuote || b == kApostrophe; }

constexpr unsigned char kOpeningBrace = '{';
constexpr unsigned char kClosingBrace = '}';
constexpr unsigned char kSemicolon = ';';
constexpr unsigned char kOpeningParenthesis = '(';
constexpr unsigned char kLineFeed = '\n';

// The bytes outside quotes that each scan acts on, the quotes among them: a
// scan may skip everything else.
constexpr std::array<unsigned char, 4> kBraceScanStops = {kOpeningBrace, kClosingBrace, kDoubleQuote,
                                                          kApostrophe};
constexpr std::array<unsigned char, 4> kStatementScanStops = {kSemicolon, kLineFeed, kDoubleQuote,
                                                              kApostrophe};
constexpr std::array<unsigned char, 5> kProbeStops = {kSemicolon, kOpeningParenthesis, kLineFeed,
                                                      kDoubleQuote, kApostrophe};

// A scan that skips to its stops must stop at both quotes, or it would skip
// the start of a quoted stretch.
template <std::size_t N>
constexpr bool stopsAtBothQuotes(const std::array<unsigned char, N>& stops) {
  return std::count(stops.begin(), stops.end(), kDoubleQuote) == 1 &&
         std::count(stops.begin(), stops.end(), kApostrophe) == 1;
}
static_assert(stopsAtBothQuotes(kBraceScanStops) && stopsAtBothQuotes(kStatementScanStops) &&
              stopsAtBothQuotes(kProbeStops));

}  // namespace sweep
