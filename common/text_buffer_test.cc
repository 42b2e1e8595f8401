// TextBuffer: growing keeps every byte written, in the small buffers and in
// the large ones that grow by remapping, and across the size between them.
#include "common/text_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace sweep {
namespace {

TEST(TextBuffer, GrowingKeepsEveryByteWritten) {
  const std::size_t sizes[][2] = {{0, 100},
                                  {100, std::size_t{64} << 10},
                                  {std::size_t{64} << 10, std::size_t{3} << 20},
                                  {std::size_t{3} << 20, std::size_t{9} << 20}};
  for (const auto& [before, after] : sizes) {
    TextBuffer buffer(before);
    ASSERT_GE(buffer.capacity(), before);
    const std::size_t written = buffer.capacity();
    for (std::size_t i = 0; i < written; ++i) buffer.data()[i] = static_cast<char>(i * 7 + 3);
    buffer.resize(written / 2);  // bytes past the size are kept too: a read fills them first
    buffer.reserve(after);
    ASSERT_GE(buffer.capacity(), after);
    EXPECT_EQ(buffer.size(), written / 2);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < written; ++i)
      wrong += buffer.data()[i] != static_cast<char>(i * 7 + 3) ? 1u : 0u;
    EXPECT_EQ(wrong, 0u) << before << " to " << after;
    std::memset(buffer.data(), 'x', buffer.capacity());  // all of the new room can be written
    TextBuffer moved = std::move(buffer);
    EXPECT_EQ(moved.size(), written / 2);
    EXPECT_EQ(std::string_view(moved.data(), 3), "xxx");
  }
}

}  // namespace
}  // namespace sweep
