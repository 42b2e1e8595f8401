// make_symbol_dump few|distinct MEGABYTES PATH: writes a symbol dump of one
// of the two shapes that symshrink's timing script runs on.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/corpus.h"

int main(int argc, char** argv) {
  const std::string mix = argc == 4 ? argv[1] : "";
  if (mix != "few" && mix != "distinct") {
    std::fprintf(stderr, "usage: make_symbol_dump few|distinct MEGABYTES PATH\n");
    return 1;
  }
  const std::size_t bytes = std::strtoull(argv[2], nullptr, 10) << 20;
  const std::string text = sweep::bench::symbolDump(
      mix == "few" ? sweep::bench::SymbolMix::fewDistinct : sweep::bench::SymbolMix::nearlyAllDistinct,
      bytes);
  std::FILE* f = std::fopen(argv[3], "wb");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
