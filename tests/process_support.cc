// Process and file helpers for the process-level tests.
#include "tests/process_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sweep::testing {

// Runs a program as a child with its output captured through two pipes, and gives tests temporary
// folders, whole-file reads and writes, and stat results. startProcess hands over the pid and both
// read ends; finishProcess drains and closes those ends, then reaps the child, so a started
// process is finished once.
RunningProcess startProcess(const std::string& program, const std::vector<std::string>& args,
                            const ChildSetup& setup) {
  int outPipe[2];
  int errPipe[2];
  // The flag closes these descriptors at exec; the copies dup2 makes at 1 and 2 do not carry it
  // and stay open.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    if (setup) setup();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // While the parent holds a write end, read never reports end of file and finishProcess would not
  // end.
  close(outPipe[1]);
  close(errPipe[1]);
  return {pid, outPipe[0], errPipe[0]};
}

ProcessResult finishProcess(const RunningProcess& running) {
  ProcessResult result;
  pollfd fds[2] = {{running.out, POLLIN, 0}, {running.err, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  // Both pipes are drained together, since a child blocked on a full one would never close the
  // other.
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // poll ignores negative descriptors, so the slot stays in place.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int wstatus = 0;
  waitpid(running.pid, &wstatus, 0);
  // Exit code 3 gives status 3, signal 0; death by SIGKILL gives -1 and 9.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  return result;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ChildSetup& setup) {
  return finishProcess(startProcess(program, args, setup));
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sweep-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct stat statOf(const std::string& path) {
  struct stat s {};
  if (stat(path.c_str(), &s) != 0) throw std::runtime_error("stat " + path);
  return s;
}

struct stat lstatOf(const std::string& path) {
  struct stat s {};
  // Unlike statOf, describes a symbolic link itself, not its target.
  if (lstat(path.c_str(), &s) != 0) throw std::runtime_error("lstat " + path);
  return s;
}

}  // namespace sweep::testing
