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

}  // namespace sweep::bench
