// Generated inputs for the benchmarks: symbol dumps for symshrink and
// families of JavaScript for deadsweep, of a given size, from a seed. Both the
// in-process benchmarks and the whole-program timing scripts (through
// make_corpus) take their inputs from here, so the two measure the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sweep::bench {

// Lines like "0000000000412a30 T _D3std5stdio4File..." holding mangled names
// of 20-200 bytes, about a third of them repeats, with some non-ASCII text.
std::string symbolDump(std::size_t bytes, std::uint64_t seed = 1);

// Compiler-like JavaScript: one-line var statements, small functions that
// call each other, about a tenth of them unused, a few defined twice.
std::string generatedJavaScript(std::size_t bytes, std::uint64_t seed = 1);

// The families of JavaScript the deadsweep benchmarks time, each scaled to
// about `bytes`. The share of the bytes cut is the one measured at 16 MiB.
enum class Family {
  compilerLike,    // generatedJavaScript: about 5 % of the bytes cut, in short cuts
  compilerLike44,  // 30 % of the functions unused, a third of the rest used only by
                   // unused ones, "var a = 0, b = 1;" in every body: about 44 % cut
  allUsed,         // the same shape with every function and var used: nothing to cut
  chain,           // each function used only by the next one: all cut, from the last
  definedTwice,    // every function defined twice and used nowhere: all cut
  oneNameDefined,  // one name defined thousands of times, used once
  prefixNames,     // names that are prefixes of one another (p1, pp1, ..., used as "pp;")
  numberPrefixes,  // names that are prefixes of one another (_f1, _f1_1, _f1_12 ...): all cut
  varRepeated,     // "var a=1;" over and over: one name declared millions of times, all cut
  seamNewNames,    // lines "var x1function f1(){}y1 = 1;": each function's cut joins x1
                   // and y1 into a name that was nowhere before. Costly: keep it small
  realFileLike,    // a live head and tail and a dozen unused functions of about a
                   // twelfth of the file each, full of inner functions and quotes
  gluedKeywords,   // keywords at the end of longer words
  longString,      // one string literal of most of the size
  longProbes,      // thousands of var statements whose probe runs far
  seamLongNames,   // lines "function x...x1function f1(){}y1(){}" with f1 defined twice:
                   // each first f1's cut forms a function name of some seventy bytes,
                   // which the function walks ask for at once
};
std::string javaScriptFamily(Family family, std::size_t bytes, std::uint64_t seed = 1);

// Every family with the name the timing scripts and make_corpus call it by.
struct NamedFamily {
  Family family;
  std::string_view name;
};
std::span<const NamedFamily> namedFamilies();
std::optional<Family> familyNamed(std::string_view name);

}  // namespace sweep::bench

namespace sweep::bench {

// Symbol dumps of the two shapes that pull symshrink's table apart: few
// distinct symbols (a pool of a thousand, each met thousands of times, so
// the table stays in the cache and every look-up compares a key), and nearly
// all distinct (one in fifty a repeat, so the table grows with the file and
// nearly every look-up enters a new key).
enum class SymbolMix { fewDistinct, nearlyAllDistinct };
std::string symbolDump(SymbolMix mix, std::size_t bytes, std::uint64_t seed = 1);

}  // namespace sweep::bench
