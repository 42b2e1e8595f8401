// Large buffers are asked to be backed by huge pages before they are first
// touched: filling a 64 MB text from 4 KiB pages costs about sixteen thousand
// page faults, which on a virtual machine take longer than the work itself.
#pragma once

#include <cstddef>
#include <utility>

namespace sweep {

// Advises the kernel to back the 2 MiB-aligned interior of [data, data + size)
// with huge pages. Small ranges and kernels that do not support it are left as
// they are; nothing depends on it but speed.
void adviseHugePages(const void* data, std::size_t size);

// `length` bytes (a multiple of 2 MiB) mapped straight from the system,
// 2 MiB-aligned and advised for huge pages, so that each 2 MiB costs one page
// fault. The system hands them out cleared; nothing here writes to them.
// Raises std::bad_alloc. Give them back with munmap.
void* mapHugePages(std::size_t length);

// Zeroed memory for a large table that is filled as a run goes: from 2 MiB
// on, whole huge pages straight from the system, aligned and advised, so
// that each 2 MiB costs one page fault; smaller sizes from calloc. Either
// way the pages cost nothing until touched. Raises std::bad_alloc.
struct ZeroedMemory {
  void* data = nullptr;
  std::size_t size = 0;  // as mapped, or 0 when from calloc

  ZeroedMemory() = default;
  explicit ZeroedMemory(std::size_t bytes);
  ~ZeroedMemory();
  ZeroedMemory(ZeroedMemory&& other) noexcept
      : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)) {}
  ZeroedMemory& operator=(ZeroedMemory&& other) noexcept {
    std::swap(data, other.data);
    std::swap(size, other.size);
    return *this;
  }
  ZeroedMemory(const ZeroedMemory&) = delete;
  ZeroedMemory& operator=(const ZeroedMemory&) = delete;
};

}  // namespace sweep
