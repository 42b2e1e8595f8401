// deadsweep FILE: cuts unused function and var declarations out of the file.
#include "common/run_program.h"
#include "deadsweep/passes.h"

int main(int argc, char** argv) {
  return sweep::runCuttingProgram("deadsweep", argc, argv, sweep::sweepPieces);
}
