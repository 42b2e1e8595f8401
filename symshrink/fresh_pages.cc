// The helper thread of FreshPages over populatePages, waiting on an atomic
// counter between requests.
#include "symshrink/fresh_pages.h"

#include <algorithm>
#include <system_error>

#include "common/huge_pages.h"

namespace sweep {

FreshPages::FreshPages(char* out, std::size_t room, std::size_t lead)
    : output(out), capacity(room), ahead(lead) {
  try {
    helper = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread: the scan makes its own pages.
  }
}

void FreshPages::wake() {
  news.fetch_add(1, std::memory_order_release);
  news.notify_one();
}

void FreshPages::outputReached(std::size_t written) {
  // Asked again once the scan has used half of what was asked for, so that
  // the helper is woken once per few megabytes, not once per slice.
  if (written + ahead / 2 < asked || asked == capacity) return;
  asked = std::min(capacity, written + ahead);
  wanted.store(asked, std::memory_order_relaxed);
  wake();
}

void FreshPages::makeWhole(void* data, std::size_t bytes) {
  whole.made.store(false, std::memory_order_relaxed);
  whole.bytes.store(bytes, std::memory_order_relaxed);
  whole.data.store(static_cast<char*>(data), std::memory_order_relaxed);
  wake();
}

void FreshPages::stop() {
  if (!helper.joinable()) return;
  stopping.store(true, std::memory_order_relaxed);
  wake();
  helper.join();
}

void FreshPages::run() {
  std::size_t outputMade = 0;
  char* wholeAt = nullptr;  // the memory being made whole, and how much of it is
  std::size_t wholeMadeBytes = 0;
  for (;;) {
    const unsigned seen = news.load(std::memory_order_acquire);
    if (stopping.load(std::memory_order_relaxed)) return;
    // The output first: the scan writes it next.
    const std::size_t want = wanted.load(std::memory_order_relaxed);
    if (outputMade < want) {
      const std::size_t n = std::min(kStep, want - outputMade);
      // A kernel that cannot make pages present makes none of them.
      if (!populatePages(output + outputMade, n)) return;
      outputMade += n;
      continue;
    }
    char* const data = whole.data.load(std::memory_order_relaxed);
    if (data != wholeAt) {
      wholeAt = data;
      wholeMadeBytes = 0;
    }
    const std::size_t bytes = whole.bytes.load(std::memory_order_relaxed);
    if (wholeAt != nullptr && wholeMadeBytes < bytes) {
      const std::size_t n = std::min(kStep, bytes - wholeMadeBytes);
      // Memory the scan has given back meanwhile (a table that grew past
      // it) is left, the output's pages still made.
      wholeMadeBytes = populatePages(wholeAt + wholeMadeBytes, n) ? wholeMadeBytes + n : bytes;
      if (wholeMadeBytes == bytes) whole.made.store(true, std::memory_order_release);
      continue;
    }
    news.wait(seen, std::memory_order_acquire);
  }
}

}  // namespace sweep
