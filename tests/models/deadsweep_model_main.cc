// deadsweep_model FILE: deadsweep with the reference passes in place of the
// fast ones, everything else the same, so that the two programs can be run
// on the same real files and compared from outside (tools/compare_with_models.sh).
#include "common/run_program.h"
#include "tests/models/reference_passes.h"

int main(int argc, char** argv) {
  return sweep::runProgram("deadsweep", argc, argv, sweep::reference::sweepText);
}
