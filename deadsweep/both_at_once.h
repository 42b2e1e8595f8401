// bothAtOnce: two pieces of work that share nothing they change, run on two
// threads. The first scan of a large file is most of a sweep's work, and
// most machines that run a build have a second core.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <cstddef>
#include <exception>
#include <type_traits>

namespace sweep {

namespace detail {

template <class Work>
struct ThreadCall {
  Work* work;
  std::exception_ptr failure;

  static void* run(void* self) {
    auto* call = static_cast<ThreadCall*>(self);
    try {
      (*call->work)();
    } catch (...) {
      call->failure = std::current_exception();
    }
    return nullptr;
  }
};

// Lets a new thread run on any processor this one may use but the one it
// runs on now. Left to itself, the system often queues a new thread behind
// the thread that made it, on the same processor, and moves it only when it
// next balances its load, milliseconds later.
inline void elsewhere(pthread_attr_t& attributes) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  const int cpu = ::sched_getcpu();
  if (cpu < 0 || cpu >= CPU_SETSIZE || CPU_COUNT(&allowed) < 2) return;
  const auto here = static_cast<std::size_t>(cpu);
  if (!CPU_ISSET(here, &allowed)) return;
  CPU_CLR(here, &allowed);
  ::pthread_attr_setaffinity_np(&attributes, sizeof allowed, &allowed);
}

}  // namespace detail

// Runs `first` here and `second` on another thread at the same time, and
// returns once both are done. An exception from either is raised here after
// both are done. Where no thread can be had, runs one after the other.
template <class First, class Second>
void bothAtOnce(First&& first, Second&& second) {
  using Call = detail::ThreadCall<std::remove_reference_t<Second>>;
  Call call{&second, nullptr};
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = false;
  if (::pthread_attr_init(&attributes) == 0) {
    detail::elsewhere(attributes);
    started = ::pthread_create(&thread, &attributes, &Call::run, &call) == 0;
    ::pthread_attr_destroy(&attributes);
  }
  if (!started) {
    first();
    second();
    return;
  }
  std::exception_ptr firstFailure;
  try {
    first();
  } catch (...) {
    firstFailure = std::current_exception();
  }
  ::pthread_join(thread, nullptr);
  if (firstFailure) std::rethrow_exception(firstFailure);
  if (call.failure) std::rethrow_exception(call.failure);
}

}  // namespace sweep
