// Throughput of symshrink's scan and of the UTF-8 check both programs run,
// on generated symbol dumps of 1, 16 and 64 MB.
#include <benchmark/benchmark.h>

#include "bench/corpus.h"
#include "common/utf8.h"
#include "symshrink/symbols.h"

namespace {

const std::string& dump(std::int64_t megabytes) {
  static std::string cached[65];
  std::string& text = cached[megabytes];
  if (text.empty()) text = sweep::bench::symbolDump(static_cast<std::size_t>(megabytes) << 20);
  return text;
}

void BM_SymshrinkScan(benchmark::State& state) {
  const std::string& text = dump(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(sweep::doReplace(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SymshrinkScan)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_Utf8Check(benchmark::State& state) {
  const std::string& text = dump(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(sweep::findInvalidUtf8(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Utf8Check)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
