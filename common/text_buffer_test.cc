// TextBuffer: growing keeps every byte written, in the small buffers and in
// the large ones that grow by remapping, and across the size between them;
// a mapped file that is grown becomes a copy that can be written.
#include "common/text_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/mapped_file.h"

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

TEST(TextBuffer, ABufferFromSparePagesTakesThemFromItsSizeOn) {
  // Below kFromSpare a buffer comes from malloc, as any small one; from
  // there on from the spare pages, as far as they reach, and it can grow.
  for (const std::size_t capacity :
       {std::size_t{100}, TextBuffer::kFromSpare, std::size_t{1} << 20, std::size_t{5} << 20}) {
    SparePages spare;
    ZeroedMemory memory(std::size_t{2} << 20, Pages::ordinary);
    std::memset(memory.data, '#', memory.size);
    spare.add(std::move(memory));
    TextBuffer buffer(capacity, spare);
    ASSERT_GE(buffer.capacity(), capacity);
    const std::size_t taken =
        capacity < TextBuffer::kFromSpare ? 0 : std::min(capacity, std::size_t{2} << 20);
    EXPECT_EQ(spare.size(), (std::size_t{2} << 20) - taken) << capacity;
    std::memset(buffer.data(), 'x', buffer.capacity());
    buffer.resize(capacity);
    buffer.reserve(capacity + (std::size_t{3} << 20));
    EXPECT_EQ(buffer.view(), std::string(capacity, 'x')) << capacity;
  }
}

TEST(TextBuffer, AMappedFileGrownIsACopyInMemory) {
  char path[] = "/tmp/text_buffer_test.XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string bytes(10000, 'm');
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  const char* const mapped = mapFileReadOnly(fd, bytes.size());
  ASSERT_NE(mapped, nullptr);
  TextBuffer text = TextBuffer::ofMappedFile(mapped, bytes.size());
  EXPECT_TRUE(text.isMappedFile());
  text.reserve(bytes.size() + 1);
  EXPECT_FALSE(text.isMappedFile());
  EXPECT_TRUE(text.view() == bytes);
  text.data()[0] = 'x';  // a copy: the file keeps its bytes
  char first = 0;
  EXPECT_EQ(pread(fd, &first, 1, 0), 1);
  EXPECT_EQ(first, 'm');
  close(fd);
  unlink(path);
}

}  // namespace
}  // namespace sweep
