// The removal passes exactly as they are defined, walk by walk: every walk
// runs the declaration scan and one whole-word search per declaration over
// the whole current text, and stops at its first cut. Slow (removals times
// declarations times text length) and obviously right: the model that the
// product's passes are checked against, byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "common/failure.h"
#include "common/run_program.h"

namespace sweep::reference {

std::string replaceFunctions(std::string_view text, RunLog& log);
std::string replaceVars(std::string_view text, RunLog& log);
// Functions, vars, functions, vars.
std::string sweepText(std::string_view text, RunLog& log);

// All that a run of passes shows: the text or the failure and its place in
// the input, and the report lines written before either.
struct Outcome {
  bool failed = false;
  std::string text;
  std::string report;
  std::size_t place = 0;  // a failure's offset in the input
  bool operator==(const Outcome&) const = default;
};

template <class Pass>
Outcome outcomeOf(Pass pass, const std::string& input) {
  Outcome o;
  RunLog log;
  try {
    o.text = pass(input, log);
  } catch (const Failure& f) {
    o.failed = true;
    o.place = offsetBeforeCuts(log.cuts, f.offset.value_or(0));
  }
  o.report = log.report.str();
  return o;
}

}  // namespace sweep::reference
