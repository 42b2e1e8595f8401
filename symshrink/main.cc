// symshrink FILE: replaces every mangled symbol in the file by a short name.
// The pass checks the text for UTF-8 itself, slice by slice just ahead of
// its scan, and its result is written back from the buffer it was built in.
#include <vector>

#include "common/run_program.h"
#include "common/text_file.h"
#include "symshrink/symbols.h"

int main(int argc, char** argv) {
  sweep::TextBuffer shortened;
  return sweep::runCuttingProgram(
      "symshrink", argc, argv,
      [&](std::string_view text, sweep::RunLog&) {
        sweep::CheckedShortening result = sweep::doReplaceCheckingUtf8(text);
        if (result.firstInvalid != text.size()) sweep::failInvalidText(argv[1], text, result.firstInvalid);
        shortened = std::move(result.text);
        return std::vector<std::string_view>{shortened.view()};
      },
      sweep::Utf8Check::byPasses);
}
