// symshrink's scan against the restarting model, on the fuzzer's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "symshrink/symbols.h"
#include "tests/models/symshrink_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;  // the model is quadratic
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (sweep::doReplace(text) != sweep::model::replaceSymbols(text)) std::abort();
  return 0;
}
