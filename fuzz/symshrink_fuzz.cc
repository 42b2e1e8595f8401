// symshrink's scan, with and without its UTF-8 check and with each kind of
// step, against the restarting model and the code point by code point check,
// on the fuzzer's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "symshrink/symbols.h"
#include "tests/models/symshrink_model.h"
#include "tests/models/utf8_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;  // the model is quadratic
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string expected = sweep::model::replaceSymbols(text);
  const std::size_t bad = sweep::model::findInvalidUtf8(text);
  for (const sweep::ScanSteps steps : {sweep::ScanSteps::baseline, sweep::ScanSteps::plain}) {
    if (sweep::doReplace(text, steps) != expected) std::abort();
    // The program's own path: the same result, or the first bad byte.
    const sweep::CheckedShortening checked = sweep::doReplaceCheckingUtf8(text, steps);
    if (checked.firstInvalid != bad) std::abort();
    if (bad == text.size() && checked.text.view() != expected) std::abort();
  }
  return 0;
}
