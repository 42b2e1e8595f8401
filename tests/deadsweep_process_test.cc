// deadsweep as a user runs it: report lines on standard output, the
// line-feed limit reported at its place in the file as read (and as the
// cuts before it joined it), and a small realistic file swept to the
// expected result.
#include <gtest/gtest.h>

#include "tests/process_support.h"

namespace sweep::testing {
namespace {

TEST(DeadsweepProcess, ReportsEachCutAndRewritesTheFile) {
  TempDir dir;
  const std::string path = dir.file("app.js");
  writeFile(path, "function main() {}\nfunction helper() { return 1; }\nvar unused = 5;\nmain();\n");
  const ProcessResult r = runProcess(DEADSWEEP_PATH, {path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "function helper was garbage\nvar unused was garbage\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(path), "function main() {}\nmain();\n");
}

TEST(DeadsweepProcess, LineFeedLimitNamesThePlaceInTheFileAsRead) {
  TempDir dir;
  const std::string path = dir.file("app.js");
  // The place is on line 4 of the file as read, although two lines were cut
  // before the failure.
  const std::string text = "var a = 1;\nvar b = 2;\nb;\n  var o = {\n  k: 1 };\no;\n";
  writeFile(path, text);
  const ProcessResult r = runProcess(DEADSWEEP_PATH, {path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "var a was garbage\n") << "report lines printed before the failure still appear";
  EXPECT_EQ(
      r.err,
      "deadsweep: " + path +
          ":4:3: 'var o' reaches the end of its line before a ';' or '(' outside quotes, so deadsweep "
          "cannot tell where the statement ends; the file was not changed: end the statement with ';' on "
          "that line\n"
          "    var o = {\n"
          "    ^\n");
  EXPECT_EQ(readFile(path), text);
}

TEST(DeadsweepProcess, ALineFeedLimitOnAStatementJoinedByCutsShowsTheJoinedLine) {
  // "var o" forms only once the cut of "function dead" joins "va" and "r o".
  TempDir dir;
  const std::string path = dir.file("joined.js");
  const std::string text = "x = 1;\nvafunction dead() {}\nr o = {\n  k: 1 };\no;\n";
  writeFile(path, text);
  const ProcessResult r = runProcess(DEADSWEEP_PATH, {path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "function dead was garbage\n");
  EXPECT_EQ(
      r.err,
      "deadsweep: " + path +
          ":2:1: 'var o' reaches the end of its line before a ';' or '(' outside quotes, so deadsweep "
          "cannot tell where the statement ends; the file was not changed: end the statement with ';' on "
          "that line\n"
          "  vafunction dead() {}\n"
          "  ^\n"
          "  the statement stands there only as the text reads after the cuts before it:\n"
          "  var o = {\n"
          "  ^\n");
  EXPECT_EQ(readFile(path), text);
}

TEST(DeadsweepProcess, ExampleFileIsSweptToTheExpectedResult) {
  TempDir dir;
  const std::string path = dir.file("app.js");
  writeFile(path, readFile(EXAMPLES_DIR "/app.js"));
  const ProcessResult r = runProcess(DEADSWEEP_PATH, {path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, readFile(EXAMPLES_DIR "/app.report"));
  EXPECT_EQ(readFile(path), readFile(EXAMPLES_DIR "/app.swept.js"));
  // A second run finds nothing more to cut.
  const ProcessResult again = runProcess(DEADSWEEP_PATH, {path});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(readFile(path), readFile(EXAMPLES_DIR "/app.swept.js"));
}

}  // namespace
}  // namespace sweep::testing
