// The file round trip and the failure report of both programs, run as
// processes: what a user sees (exit status, standard output and error) and
// what becomes of the file (its bytes, inode, mode, links).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/process_support.h"

namespace sweep::testing {
namespace {

// Runs each test once per program, deadsweep and symshrink, by starting the built executable as a
// child process on files in a temporary folder. Each test prepares a file, passes its path to
// run(), then checks the exit status, the two output streams and the file itself. Where the two
// programs should differ, the test looks for "deadsweep" in the parameter, which is the path of
// the executable. Some tests change state outside the folder, such as the working directory or a
// mount, and must undo it before they return.
class RoundTrip : public ::testing::TestWithParam<const char*> {
 protected:
  ProcessResult run(const std::vector<std::string>& args) { return runProcess(GetParam(), args); }
  TempDir dir;
};

TEST_P(RoundTrip, MissingArgumentReadsAndWritesNothing) {
  const ProcessResult r = run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("missing"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("usage: "), std::string::npos) << r.err;
}

TEST_P(RoundTrip, FileErrorsNameThePathAndTheReason) {
  struct Row {
    std::string path;
    const char* reason;
  };
  // The empty path is still an argument, so it must fail as a file that does not exist and not as
  // a missing argument; its message is searched for a bare pair of quotes.
  const Row rows[] = {
      {"", "No such file or directory"},
      {dir.file("absent.js"), "No such file or directory"},
      {dir.path, "Is a directory"},
      {dir.file("absent/below.js"), "No such file or directory"},
  };
  for (const Row& row : rows) {
    const ProcessResult r = run({row.path});
    EXPECT_EQ(r.status, 1) << row.path;
    EXPECT_EQ(r.out, "") << row.path;
    EXPECT_NE(r.err.find("'" + row.path + "'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(row.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
  }
  // Opening the path for writing with creation allowed would leave an empty file behind, which the
  // exit status alone would not show.
  EXPECT_FALSE(access(dir.file("absent.js").c_str(), F_OK) == 0) << "a missing file was created";
}

TEST_P(RoundTrip, OnlyTheFirstArgumentCountsAndDashIsAFileName) {
  const std::string path = dir.file("-x");
  writeFile(path, "plain\n");
  // Run from the folder, so that the relative "-x" names the file there.
  const std::string cwd = std::filesystem::current_path();
  // The child inherits this process's working directory. It is changed back right after the run,
  // before any check, because it is shared by the tests that follow in this process.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  // The second argument names no file, so a program that tried to read it would fail and the
  // status would not be 0.
  const ProcessResult r = run({"-x", dir.file("not-there"), "--help"});
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(path), "plain\n");
}

TEST_P(RoundTrip, UnusualButValidBytesAreKept) {
  // In order: an empty file, a byte order mark, a NUL with a CRLF and no last line feed, and the
  // code points U+FFFF, U+FFFE and U+10FFFF. The NUL row passes its length, 28, since the
  // constructor would otherwise stop at the NUL after 3 bytes.
  const std::string texts[] = {
      "",
      "\xEF\xBB\xBFplain text\n",
      std::string("nul\0byte\r\nno final line feed", 28),
      "\xEF\xBF\xBF\xEF\xBF\xBE \xF4\x8F\xBF\xBF",
  };
  for (const std::string& text : texts) {
    const std::string path = dir.file("kept.txt");
    writeFile(path, text);
    const ProcessResult r = run({path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(path), text);
  }
}

TEST_P(RoundTrip, InvalidUtf8LeavesTheFileByteForByte) {
  // In order: continuation bytes with no lead, an overlong form, a surrogate, a value above
  // U+10FFFF, a sequence cut off by the end of the file, a byte UTF-8 never uses, and a lone lead
  // byte after 5000 valid ones.
  const std::string texts[] = {
      "\x82\x80",
      "ok\n\xC0\x80",
      "\xED\xA0\x80",
      "\xF4\x90\x80\x80",
      "ends in \xE2\x82",
      "function f(){}\n\xFF",
      std::string(5000, 'a') + "\xC3",
  };
  for (const std::string& text : texts) {
    const std::string path = dir.file("bad.js");
    writeFile(path, text);
    const struct stat before = statOf(path);
    const ProcessResult r = run({path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("not valid UTF-8"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(path + ":"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(path), text);
    EXPECT_EQ(statOf(path).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }
}

TEST_P(RoundTrip, RewritesTheSameFileInPlace) {
  // A file no pass changes, and one that deadsweep only cuts at its end:
  // neither has a byte that moves, and both are still rewritten (their
  // modification time says so).
  const bool deadsweep = std::string(GetParam()).find("deadsweep") != std::string::npos;
  struct Row {
    std::string text;
    std::string result;
  };
  const Row rows[] = {
      {"unchanged\n", "unchanged\n"},
      {"keep();\nfunction unused() {}\n", deadsweep ? "keep();\n" : "keep();\nfunction unused() {}\n"}};
  for (const Row& row : rows) {
    // A folder per row, because link and symlink fail when the name already exists.
    TempDir here;
    const std::string path = here.file("same.js");
    writeFile(path, row.text);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const std::string hardLink = here.file("hard.js");
    // If the program wrote a new file and renamed it over the old one, this link would keep the
    // old inode and text, and the link count of the path would drop to 1.
    ASSERT_EQ(link(path.c_str(), hardLink.c_str()), 0);
    const std::string symLink = here.file("sym.js");
    ASSERT_EQ(symlink("same.js", symLink.c_str()), 0);
    // A time far in the past makes a rewrite show in whole seconds, however coarse the file
    // system's clock. It must be set before the stat below.
    const timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(path.c_str(), old), 0);
    const struct stat before = statOf(path);

    const ProcessResult r = run({symLink});
    EXPECT_EQ(r.status, 0) << r.err;
    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_GT(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << row.text << ": the file was not rewritten";
    // lstat does not follow the link, so this fails if the run, which was given the link's path,
    // put a regular file in its place.
    EXPECT_TRUE(S_ISLNK(lstatOf(symLink).st_mode));
    EXPECT_EQ(readFile(hardLink), row.result);
  }
}

TEST_P(RoundTrip, ReadsAFileThatReportsSizeZeroWhole) {
  // /proc files report size 0 yet have content; writing back fails, and the
  // failure is reported with the path.
  const ProcessResult r = run({"/proc/self/status"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write '/proc/self/status'"), std::string::npos) << r.err;
}

TEST_P(RoundTrip, ReadsAFifoWhole) {
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // More than a Linux pipe holds by default (65536 bytes), so one read cannot return it all and
  // the program has to read until end of file.
  const std::string payload(200000, 'x');
  // The writer must be a second process: opening a FIFO for one direction blocks until the other
  // end is opened too.
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // Feed the program's read, then take what it writes back.
    {
      FILE* f = fopen(fifo.c_str(), "w");
      fwrite(payload.data(), 1, payload.size(), f);
      // Closing the only write end is what gives the program its end of file.
      fclose(f);
    }
    FILE* back = fopen(fifo.c_str(), "r");
    std::string got;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, back)) > 0) got.append(buffer, n);
    fclose(back);
    // _exit skips destructors and the flushing of stdio buffers copied from the parent, so the
    // child neither cleans up the fixture nor prints test output twice.
    _exit(got == payload ? 0 : 3);
  }
  const ProcessResult r = run({fifo});
  EXPECT_EQ(r.status, 0) << r.err;
  int wstatus = 0;
  waitpid(writer, &wstatus, 0);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "the text did not come back whole";
}

TEST_P(RoundTrip, AFileThatCannotBeWrittenKeepsItsBytes) {
  // Root passes permission bits, so the test makes a read-only mount.
  const std::string mountPoint = dir.file("ro");
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0700), 0);
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                 << "); needs root in a mount namespace";
  }
  const std::string path = mountPoint + "/app.js";
  // Holds an unused function for deadsweep and a symbol for symshrink, so both programs have a
  // change to write.
  const std::string text = "function unused() {}\n_Dsym;\n";
  writeFile(path, text);
  const int remounted = mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k");
  // The checks in this block are EXPECTs, since an ASSERT would return before the unmount below.
  if (remounted == 0) {
    const ProcessResult r = run({path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("'" + path + "'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Read-only file system"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("left as it was"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(path), text);
    if (std::string(GetParam()).find("deadsweep") != std::string::npos) {
      EXPECT_EQ(r.out, "function unused was garbage\n") << "report lines still appear";
    }
  }
  // Comes before the skip, which returns from the test, so that the mount is gone on that path
  // too.
  umount2(mountPoint.c_str(), MNT_DETACH);
  if (remounted != 0) GTEST_SKIP() << "cannot remount read-only: " << std::strerror(errno);
}

// The generator gives names such as BothPrograms/RoundTrip.ReadsAFifoWhole/symshrink; a path could
// not serve, as test names allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothPrograms, RoundTrip, ::testing::Values(DEADSWEEP_PATH, SYMSHRINK_PATH),
                         [](const auto& param) {
                           return std::string(param.param).find("deadsweep") != std::string::npos
                                      ? "deadsweep"
                                      : "symshrink";
                         });

}  // namespace
}  // namespace sweep::testing
