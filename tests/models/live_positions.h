// livePositions: where each live byte of a text with cuts marked stands in
// the text as read, one by one: the plain map from the live text's offsets
// to the input's that the tests hold the sweep's own mapping against.
#pragma once

#include <cstddef>
#include <vector>

#include "deadsweep/live_text.h"

namespace sweep::model {

// The position in the text of every live byte, in order, and one past the end.
inline std::vector<std::size_t> livePositions(const LiveText& live) {
  std::vector<std::size_t> at;
  live.forEachLive(0, live.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t p = b; p < e; ++p) at.push_back(p);
  });
  at.push_back(live.size());
  return at;
}

}  // namespace sweep::model
