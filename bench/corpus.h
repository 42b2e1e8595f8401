// Generated inputs for the benchmarks: symbol dumps for symshrink and
// compiler-like JavaScript for deadsweep, of a given size, from a seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sweep::bench {

// Lines like "0000000000412a30 T _D3std5stdio4File..." holding mangled names
// of 20-200 bytes, about a third of them repeats, with some non-ASCII text.
std::string symbolDump(std::size_t bytes, std::uint64_t seed = 1);

// Compiler-like JavaScript: one-line var statements, small functions that
// call each other, about a tenth of them unused, a few defined twice.
std::string generatedJavaScript(std::size_t bytes, std::uint64_t seed = 1);

// The families of JavaScript the deadsweep benchmarks time, each scaled to
// about `bytes`.
enum class Family {
  compilerLike,    // generatedJavaScript
  allUsed,         // the same shape with every function and var used: nothing to cut
  chain,           // each function used only by the next one: cut from the last
  oneNameDefined,  // one name defined thousands of times, used once
  prefixNames,     // names that are prefixes of one another
  gluedKeywords,   // keywords at the end of longer words
  longString,      // one string literal of most of the size
  longProbes,      // thousands of var statements whose probe runs far
};
std::string javaScriptFamily(Family family, std::size_t bytes, std::uint64_t seed = 1);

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
