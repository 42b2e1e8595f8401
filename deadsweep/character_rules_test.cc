// The name class as the fast scans apply it: the one that byte_masks.h tests
// sixteen bytes at a time is the one of isNameByte, for every byte in every
// lane of a block.
#include "deadsweep/character_rules.h"

#include <gtest/gtest.h>

#include "deadsweep/byte_masks.h"

namespace sweep {
namespace {

TEST(CharacterRules, ByteMasksHoldTheNameClassOfIsNameByte) {
  int names = 0;
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    names += isNameByte(byte) ? 1 : 0;
    for (std::size_t lane = 0; lane < 64; ++lane) {
      unsigned char block[64] = {};
      block[lane] = byte;
      const ByteMasks m = byteMasksAt(block, sizeof block, 0);
      ASSERT_EQ((m.name >> lane) & 1, isNameByte(byte) ? 1u : 0u) << "byte " << b << " lane " << lane;
      ASSERT_EQ((m.high >> lane) & 1, b >= 0x80 ? 1u : 0u) << "byte " << b << " lane " << lane;
    }
  }
  EXPECT_EQ(names, 63);
}

}  // namespace
}  // namespace sweep
