// deadsweep's passes on the fuzzer's bytes: never a crash or a sanitizer
// report, whatever the bytes; and on valid UTF-8 exactly what the reference
// model gives (text, report lines, failure and its place), with a result
// that is valid UTF-8 again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/utf8.h"
#include "deadsweep/passes.h"
#include "tests/models/reference_passes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;  // the model walks the whole text per declaration
  const std::string input(reinterpret_cast<const char*>(data), size);
  const sweep::reference::Outcome fast = sweep::reference::outcomeOf(sweep::sweepText, input);
  if (sweep::findInvalidUtf8(input) != input.size()) return 0;
  if (!fast.failed && sweep::findInvalidUtf8(fast.text) != fast.text.size()) std::abort();
  if (!(fast == sweep::reference::outcomeOf(sweep::reference::sweepText, input))) std::abort();
  return 0;
}
