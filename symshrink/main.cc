// symshrink FILE: replaces every mangled symbol in the file by a short name.
// The file is mapped rather than read where it can be; the pass checks the
// text for UTF-8 itself, where its search for symbols meets non-ASCII bytes, and its
// result is written back from the buffer it was built in.
#include "common/run_program.h"
#include "common/text_file.h"
#include "symshrink/symbols.h"

int main(int argc, char** argv) {
  return sweep::runBuildingProgram("symshrink", argc, argv,
                                   [](std::string_view text, const std::string& path) {
                                     sweep::CheckedShortening result = sweep::doReplaceCheckingUtf8(text);
                                     if (result.firstInvalid != text.size())
                                       sweep::failInvalidText(path, text, result.firstInvalid);
                                     return std::move(result.text);
                                   });
}
