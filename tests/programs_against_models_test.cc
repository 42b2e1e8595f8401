// The built programs against the slow models, from outside: each random
// input is written to a file, the program is run on it, and the file it
// leaves, its standard output, its exit status and the line its failure
// names must be what the model gives for the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/models/reference_passes.h"
#include "tests/models/symshrink_model.h"
#include "tests/process_support.h"
#include "tests/random_javascript.h"

namespace sweep::testing {
namespace {

// The 1-based line and column (in characters) of byte `at` of valid UTF-8.
std::string lineAndColumn(const std::string& text, std::size_t at) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

// Empty when the program did on `input` what the model does, else what differs.
std::string deadsweepDisagreement(const TempDir& dir, const std::string& input) {
  const std::string path = dir.file("input.js");
  writeFile(path, input);
  const ProcessResult r = runProcess(DEADSWEEP_PATH, {path});
  const reference::Outcome model = reference::outcomeOf(reference::sweepText, input);
  const std::string file = readFile(path);
  if (r.out != model.report) return "report [" + r.out + "], model [" + model.report + "]";
  if (model.failed) {
    const std::string place = "deadsweep: " + path + ":" + lineAndColumn(input, model.place) + ":";
    if (r.status != 1) return "status " + std::to_string(r.status) + " where the model fails";
    if (r.err.rfind(place, 0) != 0) return "failure [" + r.err + "], the model's place " + place;
    if (file != input) return "the file changed although the run failed";
    return "";
  }
  if (r.status != 0) return "status " + std::to_string(r.status) + ": " + r.err;
  if (!r.err.empty()) return "standard error [" + r.err + "]";
  if (file != model.text) return "file [" + file + "], model [" + model.text + "]";
  return "";
}

TEST(ProgramsAgainstModels, DeadsweepOnRandomTexts) {
  TempDir dir;
  RandomJavaScript gen(1222);
  int failures = 0;
  for (int round = 0; round < 300 && failures < 5; ++round) {
    std::string input = gen.text();
    // Some files are long enough that the program counts on two threads.
    if (round % 50 == 0) {
      std::string filler;
      while (filler.size() < std::size_t{300} * 1024) filler += "q = r + 1;\n";
      for (const std::string& next : {filler, gen.text(), gen.text(), filler, gen.text()}) input += next;
    }
    const std::string diff = deadsweepDisagreement(dir, input);
    if (!diff.empty()) {
      ++failures;
      ADD_FAILURE() << "round " << round << " input [" << input.substr(0, 2000) << "]\n  " << diff;
    }
  }
}

// Texts made of one statement repeated, with a few others between the
// repeats: the program cuts such runs by paths of its own (a run of one
// name's var statements in one go, seams that form new names), which random
// texts seldom take.
TEST(ProgramsAgainstModels, DeadsweepOnRepeatedStatements) {
  static const char* const kRepeated[] = {
      "var a=1;",
      "var a = 'x;y';\n",
      "var a=1;\r\n",
      "var a = 1, b = 2;",
      "var a=f();",
      "xvar a=1;",
      "function f(){}\n",
      "var x@function f@(){}y@ = 1;\n",
      "var a=1\n",
      "var a=1;var b=2;",
      "function d@(){}var a=1;",
  };
  static const char* const kBetween[] = {"", "", "", "b;", "a;", "var b=1;", "\n", "(", "'", "var a"};
  TempDir dir;
  std::mt19937_64 rng(1222);
  int failures = 0;
  for (int round = 0; round < 120 && failures < 5; ++round) {
    const std::string statement = kRepeated[rng() % std::size(kRepeated)];
    std::string input = kBetween[rng() % std::size(kBetween)];
    for (std::size_t i = 0, n = 2 + rng() % 40; i < n; ++i) {
      std::string s = statement;
      // Built anew rather than replaced in place, which GCC 12 at -O3 warns
      // of as an overlapping copy that cannot happen.
      for (std::size_t at = s.find('@'); at != std::string::npos; at = s.find('@'))
        s = s.substr(0, at) + std::to_string(i % 7) + s.substr(at + 1);
      input += s;
      if (rng() % 8 == 0) input += kBetween[rng() % std::size(kBetween)];
    }
    const std::string diff = deadsweepDisagreement(dir, input);
    if (!diff.empty()) {
      ++failures;
      ADD_FAILURE() << "round " << round << " input [" << input.substr(0, 2000) << "]\n  " << diff;
    }
  }
}

// Runs of one statement long enough that their report lines are held once
// with a count, and made into their copies as they go out: on either side of
// that length, alone and between other lines.
TEST(ProgramsAgainstModels, DeadsweepOnLongRunsOfOneStatement) {
  TempDir dir;
  for (const char* statement : {"var a=1;", "var a=1;\n", "function f(){}\n"}) {
    for (const std::size_t times : {std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{300}}) {
      for (const char* around : {"", "var b=1;function g(){}\n"}) {
        std::string input = around;
        for (std::size_t k = 0; k < times; ++k) input += statement;
        input += around;
        const std::string diff = deadsweepDisagreement(dir, input);
        EXPECT_TRUE(diff.empty()) << statement << " x" << times << " around [" << around << "]\n  " << diff;
      }
    }
  }
}

// Random symbol dumps: addresses, mangled names that share prefixes, bare
// "_", "D" and "$", and non-ASCII bytes next to names.
std::string randomSymbolDump(std::mt19937_64& rng) {
  static const char* const kPieces[] = {
      "_D", "_D3std",           "_D3std5stdio", "4File",        "_", "D",    "$",    "1$", " ", " T ",
      "\n", "0000000000412a30", "\xC3\xA9",     "\xE2\x86\x92", "x", "_D_D", "__T9", ".",  "(", "9",
  };
  std::string text;
  for (std::size_t i = rng() % 40; i > 0; --i) text += kPieces[rng() % std::size(kPieces)];
  return text;
}

TEST(ProgramsAgainstModels, SymshrinkOnRandomDumps) {
  TempDir dir;
  const std::string path = dir.file("symbols.txt");
  std::mt19937_64 rng(1222);
  int failures = 0;
  for (int round = 0; round < 200 && failures < 5; ++round) {
    const std::string input = randomSymbolDump(rng);
    writeFile(path, input);
    const ProcessResult r = runProcess(SYMSHRINK_PATH, {path});
    const std::string expected = model::replaceSymbols(input);
    const std::string file = readFile(path);
    if (r.status != 0 || !r.out.empty() || !r.err.empty() || file != expected) {
      ++failures;
      ADD_FAILURE() << "round " << round << " input [" << input << "]\n  status " << r.status << " out ["
                    << r.out << "] err [" << r.err << "]\n  file [" << file << "]\n  model [" << expected
                    << "]";
    }
  }
}

}  // namespace
}  // namespace sweep::testing
