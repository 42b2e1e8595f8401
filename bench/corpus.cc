// Generators of benchmark inputs. They are deterministic for a seed, so runs
// on different days measure the same bytes.
#include "bench/corpus.h"

#include <array>
#include <random>
#include <vector>

namespace sweep::bench {
namespace {

// Appends the pieces to `out` in order, without joining them in a new string first.
template <typename... Pieces>
void append(std::string& out, const Pieces&... pieces) {
  (out += ... += pieces);
}

// Returns exactly 20 to 200 bytes: pieces led by their length are added until the target is
// reached, then the end is cut off. With target 20, "_D3std5stdio4File6memory" (24 bytes) comes
// back as "_D3std5stdio4File6me", so a name may end inside a piece.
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

// One function that every later piece of the text keeps alive: it is called
// from a table of exports.
void appendLiveFunction(std::string& out, std::string_view prefix, std::size_t id) {
  std::string name(prefix);
  name += std::to_string(id);
  append(out, "function ", name, "(a, b) {\n  var x = a | 0, y = b | 0;\n  return (x + y) | 0;\n}\n");
  // The export is written outside any function and straight after the definition, so the name has
  // a use that goes away with no other function.
  append(out, "Module['", name, "'] = ", name, ";\n");
}

// Compiler-like code where much is dead: 30 % of the functions are unused,
// another 23 % are called only from unused ones and go after them, and every
// body declares "var a = 0, b = 1;", a name declared once per function.
std::string compilerLike44(std::size_t bytes, std::uint64_t seed) {
  // The standard fixes this engine's sequence, and plain remainders are used in place of library
  // distributions, whose results vary between implementations. The order of the draws is part of
  // the output: one draw added or moved changes all the text after it.
  std::mt19937_64 rng(seed);
  std::string out;
  out.reserve(bytes + 4096);
  out += "var Module = typeof Module !== 'undefined' ? Module : {};\n";
  std::vector<std::size_t> exported;
  // An unused function makes one call on average (0, 1 or 2), so 9 in 30 functions take a helper
  // while 7 in 30 add one, and the list tends to stay short.
  std::vector<std::size_t> waitingHelpers;  // called by no unused function yet
  // The line written uses a, b and x, so the body around it must already have declared them.
  const auto call = [&out](std::size_t callee) {
    append(out, "  a = _f", std::to_string(callee), "(x, b) | 0;\n");
  };
  for (std::size_t id = 0; out.size() < bytes; ++id) {
    const int kind = static_cast<int>(rng() % 20);
    if (kind == 0) {
      append(out, "var v", std::to_string(id), " = ", std::to_string(rng() % 100000), ";\n");
    } else if (kind == 1) {
      append(out, "var t", std::to_string(id), " = new Int32Array(", std::to_string(rng() % 4096), ");\n");
    }
    // Of the 30 values, 0-8 make 30 % unused, 9-15 make 23 % helpers and 16-29 leave 47 %
    // exported.
    const int fate = static_cast<int>(rng() % 30);  // < 9 unused, < 16 helper, else exported
    append(out, "function _f", std::to_string(id), "(x, y) {\n  var a = 0, b = 1;\n");
    const int calls = static_cast<int>(rng() % 3);
    for (int c = 0; c < calls; ++c) {
      // Only an unused function may take a helper, since a call from an exported one would keep
      // the helper alive. Popping it gives the helper a single caller, so it loses its last use
      // when that caller is cut.
      if (fate < 9 && !waitingHelpers.empty()) {
        call(waitingHelpers.back());
        waitingHelpers.pop_back();
      } else if (!exported.empty()) {
        call(exported[rng() % exported.size()]);
      }
    }
    // The quoted brace does not close the body. A scan that counted braces inside quotes would end
    // the function here.
    out += "  if ((a | 0) > (y | 0)) { return 'w' + \"}\" | 0; }\n  return (a + b + x) | 0;\n}\n";
    if (fate >= 16) {
      const std::string n = std::to_string(id);
      append(out, "var _e", n, " = Module['_f", n, "'] = function() { return _f", n,
             ".apply(null, arguments); };\n");
      // Entered only after the body is written, so calls go to earlier functions and a function
      // does not call itself.
      exported.push_back(id);
    } else if (fate >= 9) {
      waitingHelpers.push_back(id);
    }
  }
  // Helpers still waiting would have no caller at all and so count as plainly unused. One more
  // function, itself used nowhere, calls them.
  if (!waitingHelpers.empty()) {
    out += "function _fLast(x, y) {\n  var a = 0, b = 1;\n";
    for (const std::size_t helper : waitingHelpers) call(helper);
    out += "  return (a + b + x + y) | 0;\n}\n";
  }
  return out;
}

// A file like a real bundle that is mostly dead: a live head and tail, and
// twelve unused functions that hold 92 % of the bytes between them, each
// full of inner functions, nested braces and quotes that hold braces.
std::string realFileLike(std::size_t bytes, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  constexpr std::size_t kModules = 12;
  std::string out;
  out.reserve(bytes + 8192);
  out += "var Module = typeof Module !== 'undefined' ? Module : {};\n";
  std::size_t live = 0;
  while (out.size() < bytes / 25) appendLiveFunction(out, "_l", live++);
  // For 1 MiB the head takes about 41943 bytes (1/25) and each module 80390; the tail fills what
  // remains.
  const std::size_t moduleBytes = bytes * 92 / 100 / kModules;
  for (std::size_t m = 0; m < kModules; ++m) {
    // The closing underscore keeps names of different modules apart: without it, function 11 of
    // module 1 and function 1 of module 11 would both be _m111.
    const std::string prefix = "_m" + std::to_string(m) + "_";
    // Measured from where this module starts, so the overrun of one module does not shorten the
    // next; the live tail absorbs it.
    const std::size_t end = out.size() + moduleBytes;
    append(out, "function __module", std::to_string(m), "(exports) {\n");
    for (std::size_t i = 0; out.size() < end; ++i) {
      const std::string n = prefix + std::to_string(i);
      append(out, "  function ", n, "(a, b) {\n");
      // The quoted parts hold one opening brace and two closing ones, so counting them would put
      // the depth off by one. The escaped quotes do not end their literals.
      out += "    var s = 'k{' + \"};\" + 'it\\'s' + \"a \\\"}\\\" b\";\n";
      out += "    var o = { n: a, m: { p: b, q: [1, 2, 3] } };\n";
      // The first inner function has no earlier sibling to call, and a remainder by zero is
      // undefined.
      if (i > 0) {
        append(out, "    if (a > b) { return ", prefix, std::to_string(rng() % i), "(b, a) | 0; }\n");
      }
      // No live function exists when the size is below 1475 bytes, because the 58-byte first line
      // already fills the head's share.
      if (live > 0) append(out, "    o.n = _l", std::to_string(rng() % live), "(o.n, 1);\n");
      out += "    return (s.length + o.n) | 0;\n  }\n";
      append(out, "  exports.", n, " = ", n, ";\n");
      if (rng() % 64 == 0) {
        append(out, "  var blob", std::to_string(i), " = \"");
        // The alphabet has 64 characters, so the index stays short of the literal's terminator.
        for (int k = 0; k < 4096; ++k)
          out += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[rng() % 64];
        out += "\";\n";
      }
    }
    out += "}\n";
  }
  while (out.size() < bytes) appendLiveFunction(out, "_l", live++);
  return out;
}

}  // namespace

std::string symbolDump(std::size_t bytes, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> seen;
  std::string out;
  // A line takes at most 233 bytes (16 digits, 3 for the type, 200 for the name, 13 for the tail,
  // 1 newline), so the text is built without reallocating.
  out.reserve(bytes + 256);
  static constexpr char kHex[] = "0123456789abcdef";
  while (out.size() < bytes) {
    for (int i = 0; i < 16; ++i) out += kHex[rng() % 16];
    out += rng() % 2 ? " T " : " t ";
    // The first line has nothing to repeat, so it takes a new name. Repeats are drawn evenly from
    // all names so far, which are kept for the whole run.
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
      append(out, "var v", std::to_string(id), " = ", std::to_string(rng() % 100000), ";\n");
    } else if (kind == 1) {
      append(out, "var t", std::to_string(id), " = new Int32Array(", std::to_string(rng() % 4096), ");\n");
    }
    append(out, "function ", name, "(a, b) {\n");
    out += "  var x = a | 0, y = b | 0;\n";
    const int calls = static_cast<int>(rng() % 3);
    // Calls go to any earlier function, exported or not, so one without an export may still be
    // used by a later one. Function 0 has none to call.
    for (int c = 0; c < calls && id > 0; ++c) {
      append(out, "  x = _f", std::to_string(rng() % id), "(x, y) | 0;\n");
    }
    out += "  if ((x | 0) > (y | 0)) { return 'w' + \"}\" | 0; }\n";
    out += "  return (x + y) | 0;\n}\n";
    if (rng() % 10 != 0) append(out, "Module['", name, "'] = ", name, ";\n");
    if (rng() % 200 == 0) append(out, "function ", name, "(a) { return a; }\n");
  }
  return out;
}

// Only the two compiler-like families and realFileLike use the seed; the others are patterns
// driven by a counter. Size is checked between whole items, so the text may run past `bytes` but
// does not stop inside a statement.
std::string javaScriptFamily(Family family, std::size_t bytes, std::uint64_t seed) {
  std::string out;
  out.reserve(bytes + 1024);
  std::size_t i = 0;
  switch (family) {
    case Family::compilerLike:
      return generatedJavaScript(bytes, seed);
    case Family::compilerLike44:
      return compilerLike44(bytes, seed);
    case Family::allUsed:
      while (out.size() < bytes) {
        const std::string n = std::to_string(i++);
        append(out, "var v", n, " = ", n, ";\nfunction _f", n, "(a, b) {\n  var x = a | v", n,
               ", y = b | 0;\n  return (x + y) | 0;\n}\nModule['_f", n, "'] = _f", n, ";\n");
      }
      return out;
    case Family::chain:
      out += "function c0(a) { return a; }\n";
      while (out.size() < bytes) {
        const std::string n = std::to_string(++i);
        // The first round writes c1 calling c0. Nothing calls the last function, and cutting it
        // takes away the only use of the one before.
        append(out, "function c", n, "(a) { return c", std::to_string(i - 1), "(a) + 1; }\n");
      }
      return out;
    case Family::definedTwice:
      // All the first definitions, then all the second ones: each first one
      // goes as a multiple definition, each second one as unused.
      while (out.size() < bytes / 2)
        append(out, "function d", std::to_string(i++), "(a, b) { return (a + b) | 0; }\n");
      // These lines are as long as the first ones, so the two halves together come to about
      // `bytes`.
      for (std::size_t d = 0; d < i; ++d)
        append(out, "function d", std::to_string(d), "(a, b) { return (a - b) | 0; }\n");
      return out;
    case Family::oneNameDefined:
      while (out.size() < bytes) append(out, "function dup(a) { return a + ", std::to_string(i++), "; }\n");
      out += "dup(1);\n";
      return out;
    case Family::prefixNames:
      while (out.size() < bytes) {
        const std::string n(1 + i % 40, 'p');
        // Index 41 gives "function pp1() { pp; }". Function names end in a digit, so the bare word
        // in the body is a prefix of some but equal to none.
        append(out, "function ", n, std::to_string(i / 40), "() { ", n, "; }\n");
        ++i;
      }
      return out;
    case Family::numberPrefixes:
      // Groups of eight: _f7, _f7_1, _f7_12, ... _f7_1234567, where _f7 is
      // also a prefix of _f71 and _f712 of later groups.
      while (out.size() < bytes) {
        std::string name = "_f" + std::to_string(i++);
        for (char digit = '1'; digit <= '8'; ++digit) {
          append(out, "function ", name, "() { return 1; }\n");
          // The underscore goes in once, after the bare name is written. The final '8' is added
          // after the eighth function and is not written out.
          if (digit == '1') name += '_';
          name += digit;
        }
      }
      return out;
    case Family::varRepeated:
      while (out.size() < bytes) out += "var a=1;";
      return out;
    case Family::seamNewNames:
      while (out.size() < bytes) {
        const std::string n = std::to_string(i++);
        append(out, "var x", n, "function f", n, "(){}y", n, " = 1;\n");
      }
      return out;
    case Family::realFileLike:
      return realFileLike(bytes, seed);
    case Family::gluedKeywords:
      while (out.size() < bytes) {
        const std::string n = std::to_string(i++);
        // The keywords stand only at the end of longer words, so a search that ignored the
        // character before them would take these lines for declarations.
        append(out, "xfunction g", n, "() {}\nxvar w", n, " = 1;\nmyfunction h", n, "() { g", n, "(); }\n");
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
    case Family::seamLongNames:
      // x...x1function is used, so the line's outer function stays until
      // the cut of the first f1 makes it x...x1y1, used nowhere.
      while (out.size() < bytes) {
        const std::string n = std::to_string(i++);
        const std::string x = std::string(64, 'x') + n;
        append(out, "function ", x, "function f", n, "(){}y", n, "(){}\nfunction f", n, "(){}\n", x,
               "function();\n");
      }
      return out;
  }
  return out;
}

// The span refers to a static array, so it stays valid after the return. A new family needs an
// entry here to be listed or found by name; "symbols" and "js" are matched first by make_corpus
// and would hide a family so named.
std::span<const NamedFamily> namedFamilies() {
  static constexpr std::array kFamilies = {
      NamedFamily{Family::compilerLike, "compiler-like-5"},
      NamedFamily{Family::compilerLike44, "compiler-like-44"},
      NamedFamily{Family::allUsed, "all-used"},
      NamedFamily{Family::chain, "chain"},
      NamedFamily{Family::definedTwice, "defined-twice"},
      NamedFamily{Family::oneNameDefined, "one-name-defined"},
      NamedFamily{Family::prefixNames, "prefix-names"},
      NamedFamily{Family::numberPrefixes, "number-prefixes"},
      NamedFamily{Family::varRepeated, "var-repeated"},
      NamedFamily{Family::seamNewNames, "seam-new-names"},
      NamedFamily{Family::realFileLike, "real-file-like"},
      NamedFamily{Family::gluedKeywords, "glued-keywords"},
      NamedFamily{Family::longString, "long-string"},
      NamedFamily{Family::longProbes, "long-probes"},
      NamedFamily{Family::seamLongNames, "seam-long-names"},
  };
  return kFamilies;
}

std::optional<Family> familyNamed(std::string_view name) {
  for (const NamedFamily& named : namedFamilies()) {
    if (named.name == name) return named.family;
  }
  return std::nullopt;
}

}  // namespace sweep::bench

namespace sweep::bench {

std::string symbolDump(SymbolMix mix, std::size_t bytes, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> pool;
  if (mix == SymbolMix::fewDistinct) {
    // The index keeps two entries apart when the generator gives the same name twice.
    for (int i = 0; i < 1000; ++i) pool.push_back(mangledName(rng) + std::to_string(i));
  }
  std::string out;
  // Room for the longest line, 254 bytes even with a counter of 20 digits.
  out.reserve(bytes + 256);
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t fresh = 0;
  while (out.size() < bytes) {
    for (int i = 0; i < 16; ++i) out += kHex[rng() % 16];
    out += rng() % 2 ? " T " : " t ";
    // The fixed pool serves every line for few distinct names. Otherwise one line in fifty
    // repeats, once the pool has a name.
    if (mix == SymbolMix::fewDistinct || (!pool.empty() && rng() % 50 == 0)) {
      out += pool[rng() % pool.size()];  // for nearly all distinct, one of the last few thousand names
    } else {
      // The counter makes the name new even where the generator repeats.
      std::string name = mangledName(rng) + "_" + std::to_string(fresh++);
      // Copied to the text before the moves below, which leave `name` with unspecified contents.
      out += name;
      if (pool.size() < 4096) {
        pool.push_back(std::move(name));
      } else {
        // Overwriting slots in turn bounds the pool at 4096 names however long the dump. The
        // counter has already moved on, so name number 4096 goes to slot 1.
        pool[fresh % 4096] = std::move(name);
      }
    }
    if (rng() % 16 == 0) out += " \xE2\x86\x92 r\xC3\xA9sum\xC3\xA9";  // " → résumé"
    out += '\n';
  }
  return out;
}

}  // namespace sweep::bench
