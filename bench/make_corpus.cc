// make_corpus KIND MEGABYTES PATH: writes a generated input for the timing
// scripts. KIND is "symbols" or "js".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/corpus.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_corpus symbols|js MEGABYTES PATH\n");
    return 1;
  }
  const std::string kind = argv[1];
  const std::size_t bytes = std::strtoull(argv[2], nullptr, 10) << 20;
  const std::string text =
      kind == "symbols" ? sweep::bench::symbolDump(bytes) : sweep::bench::generatedJavaScript(bytes);
  std::FILE* f = std::fopen(argv[3], "wb");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
