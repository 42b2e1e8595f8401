// mapFileReadOnly over mmap, and the SIGBUS handler that guards the mapping.
//
// The handler needs three things, and holds nothing else: where the guarded
// mapping begins and ends (to tell a fault in it from any other SIGBUS, which
// must end the process as it would without the handler) and whether it ever
// filled a page (so that the run can tell that its text is not the file's).
// A handler can reach nothing but what stands at a fixed place, so these live
// in one object of this file, set when the mapping is made and cleared when
// it is unmapped.
#include "common/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>

namespace sweep {
namespace {

struct Guard {
  std::atomic<std::uintptr_t> begin{0};  // 0: no mapping is guarded
  std::atomic<std::uintptr_t> end{0};
  std::atomic<std::uintptr_t> pageSize{4096};
  volatile std::sig_atomic_t lost = 0;
};
Guard guard;  // NOLINT: the one place a signal handler can reach

static_assert(std::atomic<std::uintptr_t>::is_always_lock_free, "the handler reads the bounds as it stands");

void onBusError(int signal, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const std::uintptr_t begin = guard.begin.load(std::memory_order_relaxed);
  const std::uintptr_t end = guard.end.load(std::memory_order_relaxed);
  // si_code > 0: raised by the kernel for an access, not sent by kill.
  if (info->si_code > 0 && begin != 0 && at >= begin && at < end) {
    const std::uintptr_t into = at % guard.pageSize.load(std::memory_order_relaxed);
    char* const page = static_cast<char*>(info->si_addr) - into;
    // Zeros from the missing page to the mapping's end, in one call: a file
    // cut short is usually cut at one place, and every page after it is gone.
    void* const zeros =
        ::mmap(page, end - (at - into), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      guard.lost = 1;
      return;  // the access runs again and reads zeros
    }
  }
  // Not the guarded mapping's: as if there were no handler. A fault comes
  // back when the access runs again; a sent signal is sent again.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  if (info->si_code <= 0) ::raise(signal);
}

void installHandler() {
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, nullptr);
}

}  // namespace

const char* mapFileReadOnly(int fd, std::size_t size) {
  if (size == 0 || guard.begin.load() != 0) return nullptr;
  installHandler();
  // Not populated: that walks the file's pages one by one, while the first
  // read of a page that is not mapped yet maps it and the cached pages
  // around it together (16 at a time), which took less time on the whole
  // file (64 MB: some 1,000 faults against 16,000 pages walked).
  void* const mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
  guard.lost = 0;
  guard.pageSize.store(page);
  guard.end.store(begin + (size + page - 1) / page * page);
  guard.begin.store(begin);
  return static_cast<const char*>(mapped);
}

void unmapFile(const char* data, std::size_t size) {
  if (guard.begin.load() == reinterpret_cast<std::uintptr_t>(data)) {
    guard.begin.store(0);
    guard.end.store(0);
    guard.lost = 0;
  }
  ::munmap(const_cast<char*>(data), size);
}

bool mappedFileLostPages() { return guard.lost != 0; }

}  // namespace sweep
