// The removal passes exactly as they are defined, walk by walk: every walk
// runs the declaration scan and one whole-word search per declaration over
// the whole current text, and stops at its first cut. Slow (removals times
// declarations times text length) and obviously right: the model that the
// product's passes are checked against, byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "common/run_program.h"

namespace sweep::reference {

std::string replaceFunctions(std::string_view text, RunLog& log);
std::string replaceVars(std::string_view text, RunLog& log);
// Functions, vars, functions, vars.
std::string sweepText(std::string_view text, RunLog& log);

}  // namespace sweep::reference
