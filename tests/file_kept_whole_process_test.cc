// Every way a run can end, tried on the built programs as a user meets it:
// a file size limit, signals during the write-back, a FIFO nobody reads, a
// report with nowhere to go, a file that takes no byte, two runs at
// once, another program changing the file or cutting it short while the
// run reads it through its mapping, too little memory. Whatever
// happens, the file holds either what was read or the whole result (or what
// the other program made of it), and the messages and the exit status say
// which.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/process_support.h"

namespace sweep::testing {
namespace {

bool isDeadsweep(const std::string& program) { return program.find("deadsweep") != std::string::npos; }

// `lines` lines that both programs keep (deadsweep) or shorten (symshrink),
// between declarations that deadsweep cuts.
std::string generatedText(int lines) {
  std::string text = "var dead1 = 1;\nfunction dead2() { return 2; }\n";
  for (int i = 0; i < lines; ++i) text += "keep(_Dsymbol" + std::to_string(i % 97) + ");\n";
  return text + "var dead3 = 3;\n";
}

// What `program` leaves on a file holding `text`, run alone.
struct Result {
  std::string file;
  std::string out;
};
Result runAlone(const std::string& program, const std::string& text) {
  TempDir dir;
  const std::string path = dir.file("alone.js");
  writeFile(path, text);
  const ProcessResult r = runProcess(program, {path});
  EXPECT_EQ(r.status, 0) << r.err;
  return {readFile(path), r.out};
}

void setOldTimes(const std::string& path) {
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Waits, at most a few seconds, until the file's modification time leaves
// the old one that setOldTimes gave it: the write-back has begun.
bool waitForWriteBack(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    struct stat s {};
    if (stat(path.c_str(), &s) == 0 && s.st_mtim.tv_sec != 1000000000) return true;
  }
  return false;
}

// True once the process has mapped `path`, as /proc/PID/maps shows: both
// programs read a regular file through a mapping. False when it ends (a
// process that has ended, not yet waited for, shows no mapping at all) or
// a few seconds pass first.
bool waitUntilMapped(int pid, const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    if (!maps) return false;
    std::stringstream lines;
    lines << maps.rdbuf();
    if (lines.str().find(path) != std::string::npos) return true;
    // Ended (its maps read empty then, but so they can for a moment while
    // it starts): the mapping can no longer be seen.
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (info.si_pid == pid) return false;
  }
  return false;
}

// Waits for the process to end, at most `seconds`; kills it when it does not
// (status -2 then).
ProcessResult finishWithin(const RunningProcess& running, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(running.pid), &info, WEXITED | WNOHANG | WNOWAIT);
    ended = info.si_pid == running.pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) kill(running.pid, SIGKILL);
  ProcessResult result = finishProcess(running);
  if (!ended) result.status = -2;
  return result;
}

class FileKeptWhole : public ::testing::TestWithParam<const char*> {
 protected:
  std::string program() const { return GetParam(); }
  TempDir dir;
};

TEST_P(FileKeptWhole, AFileSizeLimitIsReportedAndTheFileLeftAsItWas) {
  // `ulimit -f`: a write past the limit raises SIGXFSZ, which by default ends
  // the process halfway through the write-back. Texts that shrink (written
  // up to the limit) and grow (the reservation past the limit fails).
  struct Row {
    const char* shape;
    std::string text;
  };
  std::string growing;
  for (int i = 0; i < 400000; ++i) growing += "_D\n";  // each "_D" becomes "$1$"
  const Row rows[] = {{"shrinking", generatedText(100000)}, {"growing", growing}};
  for (const Row& row : rows) {
    const std::string path = dir.file("limited.js");
    writeFile(path, row.text);
    const ProcessResult r = runProcess(program(), {path}, [] {
      const rlimit limit{rlim_t{256} * 1024, rlim_t{256} * 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(r.signal, 0) << row.shape << ": ended by " << strsignal(r.signal);
    EXPECT_EQ(r.status, 1) << row.shape;
    EXPECT_NE(r.err.find("cannot write '" + path + "': File too large; the file was left as it was"),
              std::string::npos)
        << row.shape << ": " << r.err;
    EXPECT_TRUE(readFile(path) == row.text) << row.shape << ": the file was torn";
  }
}

TEST_P(FileKeptWhole, ASignalDuringTheWriteBackActsOnlyOnceTheRunHasReported) {
  // Each signal is sent as soon as the file's time shows the write-back has
  // begun. The run must finish the file and deliver its report lines first.
  const std::string text = generatedText(600000);
  const Result expected = runAlone(program(), text);
  for (const int signal :
       {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE}) {
    const std::string path = dir.file("signalled.js");
    writeFile(path, text);
    setOldTimes(path);
    const RunningProcess running = startProcess(program(), {path});
    const bool begun = waitForWriteBack(path);
    kill(running.pid, signal);
    const ProcessResult r = finishProcess(running);
    const std::string context = strsignal(signal);
    ASSERT_TRUE(begun) << context;
    // Sent while held, the signal acts once released; sent after the run, it
    // finds the process gone.
    EXPECT_TRUE(r.signal == signal || r.status == 0) << context << ": status " << r.status << ", " << r.err;
    EXPECT_TRUE(readFile(path) == expected.file) << context << ": the file was torn";
    EXPECT_EQ(r.out, expected.out) << context << ": the report lines were lost";
  }
}

TEST_P(FileKeptWhole, AFifoWithoutAReaderCanStillBeInterrupted) {
  // The writer leaves after writing, so the write-back's open waits for a
  // reader that never comes; an interrupt must still end the run.
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const RunningProcess running = startProcess(program(), {fifo});
  {
    std::ofstream writer(fifo, std::ios::binary);
    writer << "var dead = 1;\n_Dx;\n";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(running.pid, SIGTERM);
  const ProcessResult r = finishWithin(running, 3);
  EXPECT_NE(r.status, -2) << "the run ignored SIGTERM while waiting to write";
  EXPECT_EQ(r.signal, SIGTERM);
}

TEST_P(FileKeptWhole, AWriteBackIntoAPipeNobodyReadsCanStillBeInterrupted) {
  // Standard input is a pipe that a writer fills and leaves; the run reads it
  // through /dev/stdin, then writes its result back into the same pipe, whose
  // only reader is the run itself. Past the pipe's room the write waits for
  // good, and an interrupt must still end it.
  const auto setup = [] {
    int ends[2];
    if (pipe(ends) != 0) _exit(120);
    if (fork() == 0) {
      close(ends[0]);
      const std::string line = "keep(_Dsymbol);\n";
      std::string text;
      while (text.size() < std::size_t{200} * 1024) text += line;
      for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = write(ends[1], text.data() + at, text.size() - at);
        if (n <= 0) _exit(1);
        at += static_cast<std::size_t>(n);
      }
      _exit(0);
    }
    close(ends[1]);
    dup2(ends[0], 0);
    close(ends[0]);
  };
  const RunningProcess running = startProcess(program(), {"/dev/stdin"}, setup);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(running.pid, SIGINT);
  const ProcessResult r = finishWithin(running, 3);
  EXPECT_NE(r.status, -2) << "the run ignored SIGINT while writing into a pipe";
  EXPECT_EQ(r.signal, SIGINT);
}

TEST(ReportToAReaderThatIsGone, IsAFailureWithStatusOne) {
  // The run fails at the line-feed limit after a cut, and its report line
  // goes to a pipe whose reader has left: the run still ends with status 1
  // and says so, instead of being ended by SIGPIPE.
  TempDir dir;
  const std::string path = dir.file("limit.js");
  const std::string text = "function unused() {}\nvar x = 5\n";
  writeFile(path, text);
  const ProcessResult r = runProcess(DEADSWEEP_PATH, {path}, [] {
    int ends[2];
    if (pipe(ends) != 0) _exit(120);
    close(ends[0]);
    dup2(ends[1], 1);
    close(ends[1]);
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("its report lines could not be written either: Broken pipe"), std::string::npos)
      << r.err;
  EXPECT_EQ(readFile(path), text);
}

TEST_P(FileKeptWhole, AReportThatCannotBeWrittenIsNotASuccess) {
  struct Row {
    const char* where;
    ChildSetup setup;
    const char* reason;
  };
  const Row rows[] = {
      {"closed", [] { close(1); }, "Bad file descriptor"},
      {"a full device",
       [] {
         const int full = open("/dev/full", O_WRONLY);
         dup2(full, 1);
       },
       "No space left on device"},
  };
  const std::string text = "function main() {}\nfunction unused() {}\nmain();\n_Dsym;\n";
  const Result expected = runAlone(program(), text);
  for (const Row& row : rows) {
    const std::string path = dir.file("report.js");
    writeFile(path, text);
    const ProcessResult r = runProcess(program(), {path}, row.setup);
    EXPECT_EQ(readFile(path), expected.file) << row.where;
    if (isDeadsweep(program())) {
      EXPECT_EQ(r.status, 1) << row.where;
      EXPECT_EQ(r.err, "deadsweep: the file '" + path + "' was swept; its report could not be written: " +
                           row.reason + "; the file keeps the cuts, but their report lines are lost\n")
          << row.where;
    } else {
      // symshrink writes no report, so it has nothing to lose.
      EXPECT_EQ(r.status, 0) << row.where << ": " << r.err;
    }
  }
}

TEST_P(FileKeptWhole, AFileNothingWasWrittenToIsSaidToBeAsItWas) {
  // Like /proc/version, /proc/self/status opens for writing but takes no
  // byte; unlike it, it is each process's own, so runs of tests at the same
  // time do not meet on its lock.
  const ProcessResult r = runProcess(program(), {"/proc/self/status"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the file was left as it was (nothing was written to it)"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
}

TEST_P(FileKeptWhole, TooLittleMemoryLeavesTheFileAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot run under an address space limit";
#else
  std::string text;
  for (int i = 0; i < 100000; ++i) {
    text += "function f" + std::to_string(i) + "() { return g" + std::to_string(i * 7 % 100000) + "(); }\n";
    text += "var v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  }
  const std::string path = dir.file("large.js");
  writeFile(path, text);
  const ProcessResult r = runProcess(program(), {path}, [] {
    const rlimit limit{rlim_t{12} << 20, rlim_t{12} << 20};
    setrlimit(RLIMIT_AS, &limit);
  });
  EXPECT_EQ(r.signal, 0) << strsignal(r.signal);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("out of memory while working on '" + path + "'; the file was not changed"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(readFile(path) == text);
#endif
}

// Two runs started at once on one file, a few dozen times: one fails at once
// and leaves the file to the other, or they run one after the other. Never a
// torn file, never one result lost.
TEST(TwoRunsAtOnce, OneFailsAtOnceOrTheyRunInTurn) {
  struct Pair {
    const char* first;
    const char* second;
  };
  const Pair pairs[] = {
      {DEADSWEEP_PATH, DEADSWEEP_PATH}, {DEADSWEEP_PATH, SYMSHRINK_PATH}, {SYMSHRINK_PATH, SYMSHRINK_PATH}};
  const std::string text = generatedText(150000);
  TempDir dir;
  const std::string path = dir.file("shared.js");
  for (const Pair& pair : pairs) {
    const std::string programs[2] = {pair.first, pair.second};
    const Result alone[2] = {runAlone(programs[0], text), runAlone(programs[1], text)};
    const Result inTurn[2] = {runAlone(programs[1], alone[0].file), runAlone(programs[0], alone[1].file)};
    const std::string context = std::string(isDeadsweep(programs[0]) ? "deadsweep" : "symshrink") + " and " +
                                (isDeadsweep(programs[1]) ? "deadsweep" : "symshrink");
    int refused = 0;
    for (int trial = 0; trial < 30; ++trial) {
      writeFile(path, text);
      const RunningProcess running[2] = {startProcess(programs[0], {path}),
                                         startProcess(programs[1], {path})};
      const ProcessResult r[2] = {finishProcess(running[0]), finishProcess(running[1])};
      bool ok[2];
      for (int k = 0; k < 2; ++k) {
        ok[k] = r[k].status == 0;
        if (!ok[k]) {
          ++refused;
          EXPECT_EQ(r[k].status, 1) << context << " #" << trial;
          EXPECT_NE(r[k].err.find("another run is rewriting '" + path + "'; the file was not changed"),
                    std::string::npos)
              << context << " #" << trial << ": " << r[k].err;
          EXPECT_EQ(r[k].out, "") << context;
        }
      }
      const std::string after = readFile(path);
      if (ok[0] && ok[1]) {
        EXPECT_TRUE(after == inTurn[0].file || after == inTurn[1].file)
            << context << " #" << trial << ": both succeeded, but the file holds neither order's result";
      } else if (ok[0] || ok[1]) {
        EXPECT_TRUE(after == alone[ok[0] ? 0 : 1].file) << context << " #" << trial << ": the file was torn";
      } else {
        ADD_FAILURE() << context << " #" << trial << ": both runs failed";
      }
    }
    std::cout << context << ": " << refused << " of 30 trials had one run refused\n";
  }
}

// Another program appends to the file once the run has read it: the run
// must notice before it writes and leave the file as the other left it.
TEST(AnotherWriter, AnAppendDuringTheRunIsNeverLost) {
  const std::string text = generatedText(600000);
  const std::string line = "// appended by another program\n";
  const Result swept = runAlone(DEADSWEEP_PATH, text);
  TempDir dir;
  const std::string path = dir.file("appended.js");
  int noticed = 0;
  for (int trial = 0; trial < 30; ++trial) {
    writeFile(path, text);
    const RunningProcess running = startProcess(DEADSWEEP_PATH, {path});
    if (!waitUntilMapped(running.pid, path)) {
      finishProcess(running);
      GTEST_SKIP() << "cannot see the run's mapping of the file here";
    }
    {
      std::ofstream append(path, std::ios::binary | std::ios::app);
      append << line;
    }
    const ProcessResult r = finishProcess(running);
    const std::string after = readFile(path);
    if (r.status == 0) {
      // The append came before the file was mapped or after the write-back.
      EXPECT_TRUE(after == swept.file + line) << "#" << trial << ": the appended line was lost";
    } else {
      ++noticed;
      EXPECT_EQ(r.status, 1) << "#" << trial;
      EXPECT_TRUE(r.err.find("was changed or replaced by another program during the run; it was left as that "
                             "program left it") != std::string::npos ||
                  r.err.find("changed while it was being read") != std::string::npos)
          << "#" << trial << ": " << r.err;
      EXPECT_TRUE(after == text + line) << "#" << trial << ": the other program's file was not left alone";
    }
  }
  EXPECT_GT(noticed, 0) << "no append landed during a run";
}

// Another program cuts the file short while the run works on it through its
// mapping: the pages past the new end are gone from it, and touching one
// raises SIGBUS. The run must end in a clear failure, never by the signal,
// and leave the file as the other program left it; a cut that lands in the
// write-back, out of the run's reach as any change made then is, must be
// said to leave the file maybe damaged. The text is one that deadsweep
// mostly keeps (a long write-back) and one that it cuts whole.
TEST_P(FileKeptWhole, AFileCutShortWhileMappedIsAFailureNotACrash) {
  std::string kept = "var dead = 1;\n";
  for (int i = 0; kept.size() < (std::size_t{24} << 20); ++i)
    kept += "keep(_D3std5stdio4File" + std::to_string(i) + ", \"\xE2\x86\x92\");\n";
  std::string cut;
  for (int i = 0; cut.size() < (std::size_t{4} << 20); ++i)
    cut += "function f" + std::to_string(i) + "() { return f" + std::to_string(i + 1) + "(); }\n";
  const std::string path = dir.file("cut.js");
  for (const std::string* text : {&kept, &cut}) {
    const std::string left = text->substr(0, text->size() / 3);
    int cutInTime = 0;
    bool seenMapped = false;
    for (int trial = 0; trial < 40 && cutInTime < 3; ++trial) {
      writeFile(path, *text);
      const RunningProcess running = startProcess(program(), {path});
      const bool mapped = waitUntilMapped(running.pid, path);
      ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(left.size())), 0);
      const ProcessResult r = finishProcess(running);
      ASSERT_EQ(r.signal, 0) << "ended by " << strsignal(r.signal);
      // Not seen mapped: it may have ended first, or been too quick to see.
      if (!mapped) continue;
      seenMapped = true;
      if (r.status == 0) continue;  // the cut came after the write-back
      EXPECT_EQ(r.status, 1);
      if (r.err.find("while this run wrote it back; the file may be damaged") != std::string::npos) continue;
      ++cutInTime;
      // Cut while mapped, seen by the checks after the read and before the
      // write-back, or met by the write-back before its first byte: each
      // leaves the file to the other program.
      EXPECT_TRUE(r.err.find("was cut short by another program while it was being read; it was left as "
                             "that program left it") != std::string::npos ||
                  r.err.find("changed while it was being read, so another program is writing it; the file "
                             "was not changed") != std::string::npos ||
                  r.err.find("was changed or replaced by another program during the run") !=
                      std::string::npos ||
                  r.err.find("while this run wrote it back; nothing was written to it; it was left as that "
                             "program left it") != std::string::npos)
          << r.err;
      EXPECT_TRUE(readFile(path) == left) << "the file is not as the other program left it";
    }
    EXPECT_TRUE(seenMapped) << "the run never mapped the file";
    EXPECT_GT(cutInTime, 0) << "no cut landed before the write-back";
  }
}

// The guard takes only the faults of its mapping: a SIGBUS sent to the run
// while it works ends it as it would end any process.
TEST_P(FileKeptWhole, ASentBusErrorStillEndsTheRun) {
  const std::string path = dir.file("sent.js");
  const std::string text = generatedText(std::size_t{4} << 20);
  // On a busy machine a run can end before its mapping is seen or before
  // the signal comes: that trial tells nothing, and another is made. A
  // guard that took the sent signal for its own would let every run end
  // as if none had come.
  int endedBySignal = 0;
  for (int trial = 0; trial < 10 && endedBySignal == 0; ++trial) {
    writeFile(path, text);
    const RunningProcess running = startProcess(program(), {path});
    const bool mapped = waitUntilMapped(running.pid, path);
    if (mapped) kill(running.pid, SIGBUS);
    const ProcessResult r = finishProcess(running);
    if (r.signal != 0) {
      EXPECT_EQ(r.signal, SIGBUS) << strsignal(r.signal);
      ++endedBySignal;
    }
  }
  EXPECT_GT(endedBySignal, 0) << "no run was ended by the signal sent to it";
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, FileKeptWhole, ::testing::Values(DEADSWEEP_PATH, SYMSHRINK_PATH),
                         [](const auto& param) {
                           return isDeadsweep(param.param) ? "deadsweep" : "symshrink";
                         });

}  // namespace
}  // namespace sweep::testing
