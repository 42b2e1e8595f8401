// Throughput of deadsweep's four passes on the families of generated
// JavaScript, at 1, 4, 16 and 64 MB: the time per MB should stay flat.
// Times are wall-clock: a large file's first scan takes two threads.
#include <benchmark/benchmark.h>

#include <map>
#include <utility>

#include "bench/corpus.h"
#include "common/run_program.h"
#include "deadsweep/passes.h"

namespace {

using sweep::bench::Family;

const std::string& input(Family family, std::int64_t megabytes) {
  static std::map<std::pair<Family, std::int64_t>, std::string> cached;
  std::string& text = cached[{family, megabytes}];
  if (text.empty()) text = sweep::bench::javaScriptFamily(family, static_cast<std::size_t>(megabytes) << 20);
  return text;
}

void sweepFamily(benchmark::State& state, Family family) {
  const std::string& text = input(family, state.range(0));
  for (auto _ : state) {
    sweep::RunLog log;
    benchmark::DoNotOptimize(sweep::sweepPieces(text, log));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

#define SWEEP_FAMILY(name, family)                                              \
  void BM_Sweep_##name(benchmark::State& state) { sweepFamily(state, family); } \
  BENCHMARK(BM_Sweep_##name)                                                    \
      ->Arg(1)                                                                  \
      ->Arg(4)                                                                  \
      ->Arg(16)                                                                 \
      ->Arg(64)                                                                 \
      ->Unit(benchmark::kMillisecond)                                           \
      ->MinTime(0.5)                                                            \
      ->UseRealTime()

SWEEP_FAMILY(CompilerLike, Family::compilerLike);
SWEEP_FAMILY(AllUsed, Family::allUsed);
SWEEP_FAMILY(Chain, Family::chain);
SWEEP_FAMILY(OneNameDefined, Family::oneNameDefined);
SWEEP_FAMILY(PrefixNames, Family::prefixNames);
SWEEP_FAMILY(GluedKeywords, Family::gluedKeywords);
SWEEP_FAMILY(LongString, Family::longString);
SWEEP_FAMILY(LongProbes, Family::longProbes);

}  // namespace

BENCHMARK_MAIN();
