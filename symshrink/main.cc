// symshrink FILE: replaces every mangled symbol in the file by a short name.
#include "common/run_program.h"
#include "symshrink/symbols.h"

int main(int argc, char** argv) {
  return sweep::runProgram("symshrink", argc, argv,
                           [](std::string_view text, sweep::RunLog&) { return sweep::doReplace(text); });
}
