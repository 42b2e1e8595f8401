// Helpers for tests that run the built programs as processes: a temporary
// folder per test, file round trips, and a run that captures exit status,
// standard output and standard error.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace sweep::testing {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  int signal = 0;   // the signal that ended it, or 0
  std::string out;
  std::string err;
};

// Runs in the child between fork and exec, after its standard streams are
// set up: to limit it or to change what its streams are.
using ChildSetup = std::function<void()>;

// A program started and not yet waited for.
struct RunningProcess {
  int pid = -1;
  int out = -1;  // read ends of its standard output and error
  int err = -1;
};

// Starts `program` with `args` (argv[1] on), standard input from /dev/null.
RunningProcess startProcess(const std::string& program, const std::vector<std::string>& args,
                            const ChildSetup& setup = {});
// Collects what it writes until it ends, and how it ended.
ProcessResult finishProcess(const RunningProcess& running);
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ChildSetup& setup = {});

// A fresh folder, removed with everything in it when the object dies.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
struct stat statOf(const std::string& path);
struct stat lstatOf(const std::string& path);

}  // namespace sweep::testing
