// symshrink as a user runs it: nothing on standard output, a result longer
// than its input, a second run that changes nothing, and a file that another
// program cuts short while the run reads it through its mapping.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/process_support.h"

namespace sweep::testing {
namespace {

TEST(SymshrinkProcess, ShortensSymbolsAndPrintsNothing) {
  TempDir dir;
  const std::string path = dir.file("syms.txt");
  writeFile(path,
            "0000000000412a30 T _D3std5stdio4File\n0000000000412a90 T "
            "_D3std5stdio4File6__ctor\n_D3std5stdio4File\n");
  const ProcessResult r = runProcess(SYMSHRINK_PATH, {path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(path), "0000000000412a30 T $1$\n0000000000412a90 T $2$\n$1$\n");
  const ProcessResult again = runProcess(SYMSHRINK_PATH, {path});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(readFile(path), "0000000000412a30 T $1$\n0000000000412a90 T $2$\n$1$\n");
}

TEST(SymshrinkProcess, AResultLongerThanItsInputIsWrittenWhole) {
  TempDir dir;
  const std::string path = dir.file("short.txt");
  std::string text;
  std::string expected;
  for (int i = 1; i <= 20000; ++i) {
    text += "_D";
    text += static_cast<char>('a' + i % 26);
    text += std::to_string(i);
    text += '\n';
    expected += '$';
    expected += std::to_string(i);
    expected += "$\n";
  }
  writeFile(path, text);
  const ProcessResult r = runProcess(SYMSHRINK_PATH, {path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(path), expected);
}

TEST(SymshrinkProcess, GrowingPastTheFreeSpaceLeavesTheFileAsItWas) {
  TempDir dir;
  const std::string mountPoint = dir.file("small");
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0700), 0);
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "); the injected faults of write_back_fault_test still cover a full disk";
  }
  // 60 KB that grow to 80 KB on a 64 KB file system.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "_D\n";
  const std::string path = mountPoint + "/dump.txt";
  writeFile(path, text);
  const ProcessResult r = runProcess(SYMSHRINK_PATH, {path});
  const std::string after = readFile(path);
  umount2(mountPoint.c_str(), MNT_DETACH);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("left as it was"), std::string::npos) << r.err;
  EXPECT_TRUE(after == text) << "the file was not left as it was";
}

// symshrink checks UTF-8 slice by slice inside its pass, deadsweep as it
// reads: the reports (line, column, offset, the line and its caret) must be
// the same, wherever the bad byte falls, and the file is left as it was.
TEST(SymshrinkProcess, ReportsInvalidTextAsTheCheckOnReadingDoes) {
  TempDir dir;
  const std::string path = dir.file("bad.txt");
  std::string start;
  while (start.size() < 40000)
    start += "0000000000412a30 T _D3std5stdio4File\xE2\x86\x92 r\xC3\xA9sum\xC3\xA9\n";
  for (const std::size_t at :
       {std::size_t{0}, std::size_t{16383}, std::size_t{16384}, std::size_t{32770}, start.size() - 1}) {
    std::string text = start;
    text[at] = '\xC0';
    writeFile(path, text);
    const ProcessResult symshrink = runProcess(SYMSHRINK_PATH, {path});
    const ProcessResult deadsweep = runProcess(DEADSWEEP_PATH, {path});
    EXPECT_EQ(symshrink.status, 1);
    EXPECT_EQ(symshrink.out, "");
    ASSERT_EQ(symshrink.err.rfind("symshrink: ", 0), 0u) << symshrink.err;
    ASSERT_EQ(deadsweep.err.rfind("deadsweep: ", 0), 0u) << deadsweep.err;
    EXPECT_EQ(symshrink.err.substr(11), deadsweep.err.substr(11)) << "bad byte at " << at;
    EXPECT_TRUE(readFile(path) == text) << "bad byte at " << at;
  }
}

// True once the process has mapped `path`, as /proc/PID/maps shows; false
// when it ends or a few seconds pass first.
bool waitUntilMapped(int pid, const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    if (!maps) return false;
    std::stringstream lines;
    lines << maps.rdbuf();
    if (lines.str().find(path) != std::string::npos) return true;
  }
  return false;
}

// Another program cuts the file short while the run scans it: the pages past
// the new end are gone from the mapping, and touching one raises SIGBUS. The
// run must end in a clear failure and leave the file as the other program
// left it. (A cut that comes once the run has begun to write is out of its
// reach, as any change made during the write-back is; it is not counted.)
TEST(SymshrinkProcess, AFileCutShortDuringTheScanIsAFailureNotACrash) {
  TempDir dir;
  const std::string path = dir.file("cut.txt");
  std::string text;
  for (int i = 0; text.size() < (std::size_t{24} << 20); ++i)
    text += "0000000000412a30 T _D3std5stdio4File" + std::to_string(i) + "__ctor \xE2\x86\x92\n";
  const std::string left = text.substr(0, text.size() / 3);
  int cutDuringScan = 0;
  for (int trial = 0; trial < 40 && cutDuringScan < 3; ++trial) {
    writeFile(path, text);
    const RunningProcess running = startProcess(SYMSHRINK_PATH, {path});
    const bool mapped = waitUntilMapped(running.pid, path);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(left.size())), 0);
    const ProcessResult r = finishProcess(running);
    ASSERT_TRUE(mapped) << "the run never mapped the file";
    ASSERT_EQ(r.signal, 0) << "ended by " << strsignal(r.signal);
    if (r.status == 0) continue;  // the cut came after the write-back
    EXPECT_EQ(r.status, 1);
    if (r.err.find("was cut short by another program while this run wrote it back") != std::string::npos) {
      // The cut came during the write-back (a busy machine can get there
      // first): the run stops and says what it cannot know.
      EXPECT_NE(r.err.find("the file may be damaged"), std::string::npos) << r.err;
      continue;
    }
    ++cutDuringScan;
    EXPECT_TRUE(r.err.find("was cut short by another program while it was being read; it was left as "
                           "that program left it") != std::string::npos ||
                r.err.find("was changed or replaced by another program during the run") != std::string::npos)
        << r.err;
    EXPECT_TRUE(readFile(path) == left) << "the file is not as the other program left it";
  }
  EXPECT_GT(cutDuringScan, 0) << "no cut landed during a scan";
}

// The guard takes only the faults of its mapping: a SIGBUS sent to the run
// while it scans ends it as it would end any process.
TEST(SymshrinkProcess, ASentBusErrorStillEndsTheRun) {
  TempDir dir;
  const std::string path = dir.file("sent.txt");
  std::string text;
  while (text.size() < (std::size_t{24} << 20)) text += "0000000000412a30 T _D3std5stdio4File\n";
  writeFile(path, text);
  const RunningProcess running = startProcess(SYMSHRINK_PATH, {path});
  ASSERT_TRUE(waitUntilMapped(running.pid, path));
  kill(running.pid, SIGBUS);
  const ProcessResult r = finishProcess(running);
  EXPECT_EQ(r.signal, SIGBUS);
}

}  // namespace
}  // namespace sweep::testing
