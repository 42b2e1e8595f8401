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

// Makes the pages of [data, data + size) of private memory present and
// writable in one call, as a write to each would, without writing: that
// costs less than taking a fault for each as they are first written, and
// another thread may do it for the one that will write. Returns false where
// the kernel cannot (before 5.14: the pages then fault as before) or the
// range is no longer mapped; nothing depends on it but speed.
bool populatePages(const void* data, std::size_t size);

// Gives the system back the whole pages of [data, data + size), private
// memory whose bytes are not read again before it is freed (they read as
// zeros if they are), while the memory stays mapped and owned as it was: a
// table moved front to back into another then leaves behind it only the
// pages it still holds. Nothing depends on it but memory.
void giveBackPages(const void* data, std::size_t size);

// Gives the system back the whole pages that the C library's heaps hold
// free, wherever they lie in a heap: a stage that frees many small blocks
// (a pass's cut candidates) leaves them in the middle of its heap, and
// those of a heap the next stage does not allocate from (another thread's)
// would stay held to the end of the run. Nothing depends on it but memory.
void giveBackFreeHeapPages();

// Copies `n` bytes from `from` into `to`, memory whose pages may not be
// present yet (fresh from mapPages). A large copy into fresh memory spends
// most of its time waiting for the kernel to clear the pages it lands on, so
// from kCopyWithHelperFrom bytes on a second thread makes the pages present
// from the back, a huge page at a time, while this one copies from the
// front, until the two meet; the second thread never reads `from` nor writes
// a byte of `to`. Where no thread can be started, or the kernel cannot make
// pages present, the copy takes its own faults as a plain one does.
void copyIntoFreshPages(char* to, const char* from, std::size_t n);
constexpr std::size_t kCopyWithHelperFrom = std::size_t{8} << 20;

// Which pages a large buffer asks for. A buffer that is filled at once (a
// file read whole) or read at random (a hash table, where huge pages also
// spare the address translation misses) takes huge pages. One that is
// written once from front to back as a run goes (a program's new text) may
// take ordinary ones: on a virtual machine that hands freed memory back to
// its host, a huge page fault now and then stalls for milliseconds while a
// whole 2 MiB is found and cleared, and over hundreds of megabytes those
// stalls cost more than the ordinary faults they save.
enum class Pages { huge, ordinary };

// `length` bytes (a multiple of the system's page size) mapped straight
// from the system; for Pages::huge 2 MiB-aligned and advised for huge pages,
// so that each whole 2 MiB costs one page fault (and the rest of them, past
// the last whole one, ordinary faults). The system hands them out cleared; nothing here
// writes to them. Raises std::bad_alloc. Give them back with munmap.
void* mapPages(std::size_t length, Pages pages);

// Zeroed memory for a large table that is filled as a run goes: from 2 MiB
// on, whole pages straight from the system (huge ones, aligned and advised,
// unless asked otherwise); smaller sizes from calloc. Either way the pages
// cost nothing until touched. Raises std::bad_alloc.
struct ZeroedMemory {
  void* data = nullptr;
  std::size_t size = 0;  // as mapped, or 0 when from calloc

  ZeroedMemory() = default;
  explicit ZeroedMemory(std::size_t bytes, Pages pages = Pages::huge);
  // The same, but from 2 MiB on mapped up to the end of the page that holds
  // the last byte, not of the huge page: the whole huge pages stay huge, the
  // rest ordinary. For a table touched anywhere, whose every page is soon
  // touched, so that rounding up by up to 2 MiB would clear that much more.
  static ZeroedMemory fitted(std::size_t bytes);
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
