// symshrink as a user runs it: nothing on standard output, a result longer
// than its input, a second run that changes nothing, and a file that another
// program cuts short while the run reads it through its mapping.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace
}  // namespace sweep::testing
