// Generators of benchmark inputs. They are deterministic for a seed, so runs
// on different days measure the same bytes.
#include "bench/corpus.h"

#include <random>
#include <vector>

namespace sweep::bench {
namespace {

std::string mangledName(std::mt19937_64& rng) {
  static constexpr char kParts[][8] = {"std",   "stdio", "File", "core", "memory",
                                       "range", "algo",  "util", "Impl"};
  std::string name = "_D";
  const std::size_t target = 20 + rng() % 181;
  while (name.size() < target) {
    const char* part = kParts[rng() % std::size(kParts)];
    name += std::to_string(std::char_traits<char>::length(part));
    name += part;
    if (rng() % 5 == 0) name += "__T" + std::to_string(rng() % 1000);
  }
  return name.substr(0, target);
}

}  // namespace

std::string symbolDump(std::size_t bytes, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> seen;
  std::string out;
  out.reserve(bytes + 256);
  static constexpr char kHex[] = "0123456789abcdef";
  while (out.size() < bytes) {
    for (int i = 0; i < 16; ++i) out += kHex[rng() % 16];
    out += rng() % 2 ? " T " : " t ";
    if (!seen.empty() && rng() % 3 == 0) {
      out += seen[rng() % seen.size()];
    } else {
      seen.push_back(mangledName(rng));
      out += seen.back();
    }
    if (rng() % 16 == 0) out += " \xE2\x86\x92 r\xC3\xA9sum\xC3\xA9";  // " → résumé"
    out += '\n';
  }
  return out;
}

std::string generatedJavaScript(std::size_t bytes, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string out;
  out.reserve(bytes + 1024);
  out += "var Module = typeof Module !== 'undefined' ? Module : {};\n";
  std::size_t functions = 0;
  while (out.size() < bytes) {
    const std::size_t id = functions++;
    const std::string name = "_f" + std::to_string(id);
    const int kind = static_cast<int>(rng() % 20);
    if (kind == 0) {
      out += "var v" + std::to_string(id) + " = " + std::to_string(rng() % 100000) + ";\n";
    } else if (kind == 1) {
      out += "var t" + std::to_string(id) + " = new Int32Array(" + std::to_string(rng() % 4096) + ");\n";
    }
    out += "function " + name + "(a, b) {\n";
    out += "  var x = a | 0, y = b | 0;\n";
    const int calls = static_cast<int>(rng() % 3);
    for (int c = 0; c < calls && id > 0; ++c) {
      out += "  x = _f" + std::to_string(rng() % id) + "(x, y) | 0;\n";
    }
    out += "  if ((x | 0) > (y | 0)) { return 'w' + \"}\" | 0; }\n";
    out += "  return (x + y) | 0;\n}\n";
    if (rng() % 10 != 0) out += "Module['" + name + "'] = " + name + ";\n";
    if (rng() % 200 == 0) out += "function " + name + "(a) { return a; }\n";
  }
  return out;
}

std::string javaScriptFamily(Family family, std::size_t bytes, std::uint64_t seed) {
  std::string out;
  out.reserve(bytes + 1024);
  std::size_t i = 0;
  switch (family) {
    case Family::compilerLike:
      return generatedJavaScript(bytes, seed);
    case Family::allUsed:
      while (out.size() < bytes) {
        const std::string n = std::to_string(i++);
        out += "var v" + n + " = " + n + ";\nfunction _f" + n + "(a, b) {\n  var x = a | v" + n +
               ", y = b | 0;\n  return (x + y) | 0;\n}\nModule['_f" + n + "'] = _f" + n + ";\n";
      }
      return out;
    case Family::chain:
      out += "function c0(a) { return a; }\n";
      while (out.size() < bytes) {
        const std::string n = std::to_string(++i);
        out += "function c" + n + "(a) { return c" + std::to_string(i - 1) + "(a) + 1; }\n";
      }
      return out;
    case Family::oneNameDefined:
      while (out.size() < bytes) out += "function dup(a) { return a + " + std::to_string(i++) + "; }\n";
      out += "dup(1);\n";
      return out;
    case Family::prefixNames:
      while (out.size() < bytes) {
        const std::string n(1 + i % 40, 'p');
        out += "function " + n + std::to_string(i / 40) + "() { " + n + "; }\n";
        ++i;
      }
      return out;
    case Family::gluedKeywords:
      while (out.size() < bytes) {
        const std::string n = std::to_string(i++);
        out += "xfunction g" + n + "() {}\nxvar w" + n + " = 1;\nmyfunction h" + n + "() { g" + n + "(); }\n";
      }
      return out;
    case Family::longString:
      out += "var s = '";
      out.append(bytes, 'a');
      out += "';\nvar t = 1;\n";
      return out;
    case Family::longProbes:
      while (out.size() < bytes) {
        const std::string n = std::to_string(i++);
        out +=
            "var q" + n + " = '" + std::string(2000, 'z') + "' + \"" + std::string(2000, 'y') + "\" + 1;\n";
      }
      return out;
  }
  return out;
}

}  // namespace sweep::bench

namespace sweep::bench {

std::string symbolDump(SymbolMix mix, std::size_t bytes, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> pool;
  if (mix == SymbolMix::fewDistinct) {
    for (int i = 0; i < 1000; ++i) pool.push_back(mangledName(rng) + std::to_string(i));
  }
  std::string out;
  out.reserve(bytes + 256);
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t fresh = 0;
  while (out.size() < bytes) {
    for (int i = 0; i < 16; ++i) out += kHex[rng() % 16];
    out += rng() % 2 ? " T " : " t ";
    if (mix == SymbolMix::fewDistinct || (!pool.empty() && rng() % 50 == 0)) {
      out += pool[rng() % pool.size()];  // for nearly all distinct, one of the last few thousand names
    } else {
      // The counter makes the name new even where the generator repeats.
      std::string name = mangledName(rng) + "_" + std::to_string(fresh++);
      out += name;
      if (pool.size() < 4096) {
        pool.push_back(std::move(name));
      } else {
        pool[fresh % 4096] = std::move(name);
      }
    }
    if (rng() % 16 == 0) out += " \xE2\x86\x92 r\xC3\xA9sum\xC3\xA9";  // " → résumé"
    out += '\n';
  }
  return out;
}

}  // namespace sweep::bench
