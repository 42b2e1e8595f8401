// FreshPages: a second thread that makes present the pages the scan is about
// to write for the first time, so that the scan does not wait for the kernel
// to clear them. On a machine that hands freed memory back to its host, a
// fresh page costs far more than the scan's work on the bytes it holds: on a
// dump of 512 MiB of nearly all distinct symbols the kernel's clearing of
// the table and the output took from a third to half of the whole run.
// Making a page present changes none of its bytes, so the two threads share
// no data but how far the scan has got and which memory to make.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace sweep {

struct FreshPages {
  static constexpr std::size_t kStep = std::size_t{2} << 20;  // one huge page

  // Starts the helper over an output of `capacity` bytes at `output`, whose
  // pages it makes `ahead` bytes ahead of the scan: a huge page or a few,
  // so that it keeps ahead of a scan that runs faster than the kernel
  // clears, and what it makes past the output's end stays small. When no
  // thread can be started, running() is false and the scan makes its pages
  // itself.
  FreshPages(char* output, std::size_t capacity, std::size_t ahead);
  ~FreshPages() { stop(); }
  FreshPages(const FreshPages&) = delete;
  FreshPages& operator=(const FreshPages&) = delete;

  bool running() const { return helper.joinable(); }
  // The scan has written `written` bytes of the output.
  void outputReached(std::size_t written);
  // Makes the `bytes` at `data` present, whole, once the output's pages
  // ahead are made; wholeMade() tells when they are. Once per helper. The
  // memory may be given back before it is made: the helper then passes
  // over what it cannot make (making pages never changes a byte, so a
  // mapping that took the place meanwhile is not harmed).
  void makeWhole(void* data, std::size_t bytes);
  bool wholeMade() const { return whole.made.load(std::memory_order_acquire); }
  // Ends the helper and waits for it: before the output moves, and at the end.
  void stop();

 private:
  struct Whole {
    std::atomic<char*> data{nullptr};
    std::atomic<std::size_t> bytes{0};
    std::atomic<bool> made{false};
  };
  void run();
  void wake();

  char* const output;
  const std::size_t capacity;
  const std::size_t ahead;
  std::atomic<std::size_t> wanted{0};  // the output's pages before this are wanted present
  std::size_t asked = 0;               // the scan's last `wanted`, kept by the scan alone
  Whole whole;
  std::atomic<bool> stopping{false};
  std::atomic<unsigned> news{0};  // bumped at every request, which the helper waits on
  std::thread helper;
};

}  // namespace sweep
