// Throughput of symshrink's scan (with the UTF-8 check it runs slice by
// slice, as the program does) and of the UTF-8 check alone, on generated
// symbol dumps of 1, 16 and 64 MB: a third repeats, few distinct, nearly all
// distinct.
#include <benchmark/benchmark.h>

#include <map>
#include <utility>

#include "bench/corpus.h"
#include "common/utf8.h"
#include "symshrink/symbols.h"

namespace {

using sweep::bench::SymbolMix;

enum class Shape { thirdRepeats, fewDistinct, nearlyAllDistinct };

const std::string& dump(Shape shape, std::int64_t megabytes) {
  static std::map<std::pair<Shape, std::int64_t>, std::string> cached;
  std::string& text = cached[{shape, megabytes}];
  if (text.empty()) {
    const auto bytes = static_cast<std::size_t>(megabytes) << 20;
    text = shape == Shape::thirdRepeats  ? sweep::bench::symbolDump(bytes)
           : shape == Shape::fewDistinct ? sweep::bench::symbolDump(SymbolMix::fewDistinct, bytes)
                                         : sweep::bench::symbolDump(SymbolMix::nearlyAllDistinct, bytes);
  }
  return text;
}

void shortenShape(benchmark::State& state, Shape shape) {
  const std::string& text = dump(shape, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(sweep::doReplaceCheckingUtf8(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_SymshrinkScan(benchmark::State& state) { shortenShape(state, Shape::thirdRepeats); }
void BM_SymshrinkScanFewDistinct(benchmark::State& state) { shortenShape(state, Shape::fewDistinct); }
void BM_SymshrinkScanNearlyAllDistinct(benchmark::State& state) {
  shortenShape(state, Shape::nearlyAllDistinct);
}
BENCHMARK(BM_SymshrinkScan)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymshrinkScanFewDistinct)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymshrinkScanNearlyAllDistinct)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_Utf8Check(benchmark::State& state) {
  const std::string& text = dump(Shape::thirdRepeats, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(sweep::findInvalidUtf8(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Utf8Check)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
