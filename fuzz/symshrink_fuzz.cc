// symshrink's scan, with and without its UTF-8 check and with each kind of
// step, against the restarting model and the code point by code point check,
// on the fuzzer's bytes; and, for one input in 4,096, on the bytes
// repeated to a text large enough for the helper thread that makes the
// scan's fresh pages, whose table sizing and handover only such texts reach.
// A repeated input costs as much as thousands of others (the text is past
// 8 MiB): taken more often, it left the fuzzer a few runs a second.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "symshrink/symbols.h"
#include "tests/models/symshrink_model.h"
#include "tests/models/utf8_model.h"

namespace {

// Which inputs are repeated: decided by their bytes, so that a replayed
// input takes the same path (the seeds named *_repeated do).
bool repeatThis(const std::string& text) {
  std::uint32_t h = 2166136261u;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h % 4096 == 0;
}

// The input and a line feed, repeated past the size from which the helper
// runs. The line feed ends every symbol, so each repeat holds the same
// symbols in the same order, all numbered by the first: every repeat's
// result is the first one's, and the first bad byte, if any, is the
// first repeat's.
void checkRepeated(const std::string& text) {
  const std::string tile = text + "\n";
  const std::string tileResult = sweep::model::replaceSymbols(tile);
  const std::size_t bad = sweep::model::findInvalidUtf8(tile);
  std::string large;
  std::string expected;
  while (large.size() <= sweep::kHelperFrom) {
    large += tile;
    expected += tileResult;
  }
  // The vector steps only: the plain loop agrees with them on the input
  // itself, and the helper's work does not depend on the kind of step.
  const sweep::CheckedShortening checked = sweep::doReplaceCheckingUtf8(large, sweep::ScanSteps::baseline);
  if (checked.firstInvalid != (bad == tile.size() ? large.size() : bad)) std::abort();
  if (bad == tile.size() && checked.text.view() != expected) std::abort();
}

}  // namespace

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
  if (repeatThis(text)) checkRepeated(text);
  return 0;
}
