// Helpers for tests that run the built programs as processes: a temporary
// folder per test, file round trips, and a run that captures exit status,
// standard output and standard error.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace sweep::testing {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `args` (argv[1] on), standard input from /dev/null.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args);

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
