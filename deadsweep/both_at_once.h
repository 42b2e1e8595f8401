// bothAtOnce: two pieces of work that share nothing they change, run on two
// threads. The first scan of a large file is most of a sweep's work, and
// most machines that run a build have a second core.
#pragma once

#include <exception>
#include <system_error>
#include <thread>

namespace sweep {

// Runs `first` here and `second` on another thread at the same time, and
// returns once both are done. An exception from either is raised here after
// both are done. Where no thread can be had, runs one after the other.
template <class First, class Second>
void bothAtOnce(First&& first, Second&& second) {
  std::exception_ptr secondFailure;
  std::thread thread;
  try {
    thread = std::thread([&] {
      try {
        second();
      } catch (...) {
        secondFailure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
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
  thread.join();
  if (firstFailure) std::rethrow_exception(firstFailure);
  if (secondFailure) std::rethrow_exception(secondFailure);
}

}  // namespace sweep
