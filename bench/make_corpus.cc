// make_corpus KIND MEBIBYTES PATH: writes a generated input for the timing
// scripts. KIND is "symbols", "js" (the compiler-like JavaScript) or the name
// of a family of JavaScript (make_corpus --list prints them); MEBIBYTES may
// have a fraction, such as 0.25.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/corpus.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: make_corpus symbols|js|FAMILY MEBIBYTES PATH, or make_corpus --list\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const sweep::bench::NamedFamily& named : sweep::bench::namedFamilies()) {
      std::printf("%.*s\n", static_cast<int>(named.name.size()), named.name.data());
    }
    return 0;
  }
  if (argc != 4) return usage();
  const std::string kind = argv[1];
  char* end = nullptr;
  const double mebibytes = std::strtod(argv[2], &end);
  if (end == argv[2] || *end != '\0' || !(mebibytes > 0)) return usage();
  const auto bytes = static_cast<std::size_t>(mebibytes * 1048576);
  std::string text;
  if (kind == "symbols") {
    text = sweep::bench::symbolDump(bytes);
  } else if (kind == "js") {
    text = sweep::bench::generatedJavaScript(bytes);
  } else if (const auto family = sweep::bench::familyNamed(kind)) {
    text = sweep::bench::javaScriptFamily(*family, bytes);
  } else {
    std::fprintf(stderr, "make_corpus: no family named \"%s\" (make_corpus --list names them)\n",
                 kind.c_str());
    return 1;
  }
  std::FILE* f = std::fopen(argv[3], "wb");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
