// UTF-8 validation against the code-point-by-code-point model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/utf8.h"
#include "tests/models/utf8_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Each side gives the offset of the first bad byte, or the text's size when valid, so one
  // compare checks verdict and place.
  if (sweep::findInvalidUtf8(text) != sweep::model::findInvalidUtf8(text)) std::abort();
  return 0;
}
