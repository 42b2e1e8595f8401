// symshrink_model FILE: symshrink with the restarting model of shortening in
// place of the one-scan pass, for comparisons from outside
// (tools/compare_with_models.sh).
#include "common/run_program.h"
#include "tests/models/symshrink_model.h"

int main(int argc, char** argv) {
  return sweep::runProgram("symshrink", argc, argv, [](std::string_view text, sweep::RunLog&) {
    return sweep::model::replaceSymbols(std::string(text));
  });
}
