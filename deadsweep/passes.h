// The removal passes of deadsweep. Each takes the whole text and returns the
// text with its cuts made; report lines and cuts go to the RunLog.
//
// doReplaceFunctions cuts every "function NAME" definition whose NAME has no
// other whole-word occurrence, and every definition but the last of a NAME
// defined more than once, through its closing brace. doReplaceVars cuts every
// "var NAME" statement through its ';' whose NAME has no other whole-word
// occurrence and whose declarations show no '(' before their ';'. After each
// cut the pass looks at the new text from its start again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/run_program.h"

namespace sweep {

std::string doReplaceFunctions(std::string_view text, RunLog& log);
std::string doReplaceVars(std::string_view text, RunLog& log);

// The four passes in their fixed order: functions, vars, functions, vars.
std::string sweepText(std::string_view text, RunLog& log);
// The same, as the pieces of `text` that survive, in order.
std::vector<std::string_view> sweepPieces(std::string_view text, RunLog& log);

}  // namespace sweep
