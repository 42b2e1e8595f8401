// The search for any of a few bytes, and the bits of each of a few bytes,
// against plain compares. The search: wanted bytes far apart and close
// together, a stretch that ends before the bytes that may be read and one
// that ends with them, so that a first look that reads past the stretch's
// end never answers with a byte beyond it. The bits and the masks: blocks
// that end inside the text and past it.
#include "deadsweep/byte_masks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

namespace sweep {
namespace {

TEST(FindAnyByte, AgreesWithAPlainSearch) {
  std::mt19937_64 rng(11);
  const std::array<unsigned char, 4> wanted = {'{', '}', '"', '\''};
  for (int round = 0; round < 400; ++round) {
    // One wanted byte in `sparseness` on average: from next to each other
    // to hundreds of bytes apart.
    const std::size_t sparseness = 1 + rng() % 300;
    const std::size_t size = 1 + rng() % 700;
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
      text += rng() % sparseness == 0 ? static_cast<char>(wanted[rng() % wanted.size()])
                                      : static_cast<char>('a' + rng() % 26);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (int q = 0; q < 30; ++q) {
      const std::size_t from = rng() % (size + 1);
      const std::size_t to = from + rng() % (size + 1 - from);
      const std::size_t readable = rng() % 2 == 0 ? to : to + rng() % (size + 1 - to);
      const auto it = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(from),
                                   text.begin() + static_cast<std::ptrdiff_t>(to), [&](char c) {
                                     return std::find(wanted.begin(), wanted.end(),
                                                      static_cast<unsigned char>(c)) != wanted.end();
                                   });
      const auto expected = static_cast<std::size_t>(it - text.begin());
      ASSERT_EQ(findAnyByte(bytes, from, to, readable, wanted), expected)
          << "from " << from << " to " << to << " readable " << readable << " in " << text;
    }
  }
}

TEST(EachByteBits, AgreesWithAPlainCompare) {
  std::mt19937_64 rng(12);
  const std::array<unsigned char, 3> looked = {' ', 'f', 'v'};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (std::size_t i = rng() % 200; i > 0; --i) text += "fv ab"[rng() % 5];
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at <= text.size(); at += 1 + rng() % 40) {
      const auto bits = eachByteBitsAt(bytes, text.size(), at, looked);
      const auto bits16 = eachByteBits16At(bytes, text.size(), at, looked);
      for (std::size_t k = 0; k < looked.size(); ++k) {
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < 64 && at + i < text.size(); ++i) {
          expected |= std::uint64_t{bytes[at + i] == looked[k]} << i;
        }
        ASSERT_EQ(bits[k], expected) << text << " at " << at << " byte " << looked[k];
        ASSERT_EQ(bits16[k], expected & 0xFFFF) << text << " at " << at << " byte " << looked[k];
      }
    }
  }
}

TEST(ByteMasks, AgreeWithAByteByByteClassNearTheEnd) {
  std::mt19937_64 rng(13);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (std::size_t i = rng() % 150; i > 0; --i) text += "a_9 ;\xC3\xA9"[rng() % 7];
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at <= text.size(); ++at) {
      const ByteMasks m = byteMasksAt(bytes, text.size(), at);
      std::uint64_t name = 0;
      std::uint64_t high = 0;
      for (std::size_t i = 0; i < 64 && at + i < text.size(); ++i) {
        name |= std::uint64_t{isNameByteByRanges(bytes[at + i])} << i;
        high |= std::uint64_t{bytes[at + i] >= 0x80} << i;
      }
      ASSERT_EQ(m.name, name) << text << " at " << at;
      ASSERT_EQ(m.high, high) << text << " at " << at;
    }
  }
}

}  // namespace
}  // namespace sweep
