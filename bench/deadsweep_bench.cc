// Throughput of deadsweep's four passes on the families of generated
// JavaScript, at 1, 4, 16 and 64 MiB: the time per MiB should stay flat.
// Besides bytes per second each benchmark shows the cuts its input takes and
// the time per cut. Times are wall-clock: a large file's first scan takes two
// threads.
//
// In the seam family (lines "var x1function f1(){}y1 = 1;") every cut forms a
// name the first scan never counted; such names are counted from the words'
// kept counts, so its time per MiB should stay flat too.
#include <benchmark/benchmark.h>

#include <map>
#include <string_view>
#include <utility>

#include "bench/corpus.h"
#include "common/run_program.h"
#include "deadsweep/passes.h"

namespace {

using sweep::bench::Family;

const std::string& input(Family family, std::size_t bytes) {
  static std::map<std::pair<Family, std::size_t>, std::string> cached;
  std::string& text = cached[{family, bytes}];
  if (text.empty()) text = sweep::bench::javaScriptFamily(family, bytes);
  return text;
}

std::int64_t cutsIn(std::string_view report) {
  std::int64_t cuts = 0;
  for (std::size_t at = report.find(" was garbage\n"); at != std::string_view::npos;
       at = report.find(" was garbage\n", at + 1)) {
    ++cuts;
  }
  return cuts;
}

void sweepFamily(benchmark::State& state, Family family, std::size_t unitBytes) {
  const std::string& text = input(family, static_cast<std::size_t>(state.range(0)) * unitBytes);
  std::int64_t cuts = 0;
  for (auto _ : state) {
    sweep::RunLog log;
    benchmark::DoNotOptimize(sweep::sweepPieces(text, log));
    cuts = 0;
    // Each report line's " was garbage\n" is appended whole, so no piece splits it.
    log.report.forEachPiece([&](std::string_view piece) {
      cuts += cutsIn(piece);
      return true;
    });
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["cuts"] = static_cast<double>(cuts);
  if (cuts > 0) {
    // Seconds per cut over the whole sweep, the first scan included.
    state.counters["time_per_cut"] =
        benchmark::Counter(static_cast<double>(cuts * state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
}

#define SWEEP_FAMILY(name, family)                                                       \
  void BM_Sweep_##name(benchmark::State& state) { sweepFamily(state, family, 1 << 20); } \
  BENCHMARK(BM_Sweep_##name)                                                             \
      ->ArgName("MiB")                                                                   \
      ->Arg(1)                                                                           \
      ->Arg(4)                                                                           \
      ->Arg(16)                                                                          \
      ->Arg(64)                                                                          \
      ->Unit(benchmark::kMillisecond)                                                    \
      ->MinTime(0.5)                                                                     \
      ->UseRealTime()

SWEEP_FAMILY(CompilerLike, Family::compilerLike);
SWEEP_FAMILY(CompilerLike44, Family::compilerLike44);
SWEEP_FAMILY(AllUsed, Family::allUsed);
SWEEP_FAMILY(Chain, Family::chain);
SWEEP_FAMILY(DefinedTwice, Family::definedTwice);
SWEEP_FAMILY(OneNameDefined, Family::oneNameDefined);
SWEEP_FAMILY(PrefixNames, Family::prefixNames);
SWEEP_FAMILY(NumberPrefixes, Family::numberPrefixes);
SWEEP_FAMILY(VarRepeated, Family::varRepeated);
SWEEP_FAMILY(RealFileLike, Family::realFileLike);
SWEEP_FAMILY(GluedKeywords, Family::gluedKeywords);
SWEEP_FAMILY(LongString, Family::longString);
SWEEP_FAMILY(LongProbes, Family::longProbes);

SWEEP_FAMILY(SeamNewNames, Family::seamNewNames);

}  // namespace

BENCHMARK_MAIN();
