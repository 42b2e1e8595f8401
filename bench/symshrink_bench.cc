// Throughput of symshrink's scan (with the UTF-8 check it runs slice by
// slice, as the program does) and of the UTF-8 check alone, on generated
// symbol dumps of 1, 16 and 64 MB: a third repeats, few distinct, nearly all
// distinct.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <utility>

#include "bench/corpus.h"
#include "common/text_buffer.h"
#include "common/utf8.h"
#include "symshrink/symbols.h"

namespace {

using sweep::bench::SymbolMix;

enum class Shape { thirdRepeats, fewDistinct, nearlyAllDistinct };

// In a TextBuffer, as the program reads it: large ones in huge pages.
std::string_view dump(Shape shape, std::int64_t megabytes) {
  static std::map<std::pair<Shape, std::int64_t>, sweep::TextBuffer> cached;
  sweep::TextBuffer& buffer = cached[{shape, megabytes}];
  if (buffer.size() == 0) {
    const auto bytes = static_cast<std::size_t>(megabytes) << 20;
    const std::string text = shape == Shape::thirdRepeats ? sweep::bench::symbolDump(bytes)
                             : shape == Shape::fewDistinct
                                 ? sweep::bench::symbolDump(SymbolMix::fewDistinct, bytes)
                                 : sweep::bench::symbolDump(SymbolMix::nearlyAllDistinct, bytes);
    buffer = sweep::TextBuffer(text.size());
    std::memcpy(buffer.data(), text.data(), text.size());
    buffer.resize(text.size());
  }
  return buffer.view();
}

void shortenShape(benchmark::State& state, Shape shape) {
  const std::string_view text = dump(shape, state.range(0));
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
  const std::string_view text = dump(Shape::thirdRepeats, state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(sweep::findInvalidUtf8(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Utf8Check)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
