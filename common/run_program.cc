// The shared main of both programs, and the failure report.
#include "common/run_program.h"

#include <cstdio>
#include <new>

#include "common/failure.h"
#include "common/text_file.h"
#include "common/text_place.h"

namespace sweep {
namespace {

// Standard error is unbuffered: the report goes out in one write, and a
// failure to write it is ignored.
void writeReport(std::string_view programName, std::string_view message) {
  std::string line(programName);
  line += ": ";
  line += message;
  if (line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string describeInputLimit(const std::string& path, std::string_view original, const RunLog& log,
                               const Failure& failure) {
  const std::size_t at = offsetBeforeCuts(log.cuts, *failure.offset);
  const LineColumn place = lineColumnAt(original, at);
  return path + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": " +
         failure.message + "\n" + excerptAt(original, at);
}

}  // namespace

std::size_t offsetBeforeCuts(const std::vector<Cut>& cuts, std::size_t at) {
  for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
    if (at >= cut->at) at += cut->length;
  }
  return at;
}

int runProgram(std::string_view programName, int argc, char** argv, const Passes& passes) {
  std::string result;
  return runCuttingProgram(programName, argc, argv, [&](std::string_view text, RunLog& log) {
    result = passes(text, log);
    return std::vector<std::string_view>{result};
  });
}

int runCuttingProgram(std::string_view programName, int argc, char** argv, const CuttingPasses& passes,
                      Utf8Check check) {
  RunLog log;
  int status = 0;
  std::string path;
  TextBuffer original;
  try {
    if (argc < 2) {
      throw Failure(FailureKind::missingArgument,
                    "the path of the file is missing\nusage: " + std::string(programName) + " FILE");
    }
    path = argv[1];
    original = readTextFile(path, check);
    const std::vector<std::string_view> pieces = passes(original, log);
    writeTextFile(path, pieces, original);
  } catch (const Failure& failure) {
    status = 1;
    if (failure.kind == FailureKind::inputLimit && failure.offset) {
      writeReport(programName, describeInputLimit(path, original, log, failure));
    } else {
      writeReport(programName, failure.message);
    }
  } catch (const std::bad_alloc&) {
    status = 1;
    writeReport(programName, "out of memory while working on '" + path +
                                 "'; the file was not changed: free memory or raise the limit and run again");
  }
  // Report lines are delivered at the end, after a success and a failure alike.
  if (!log.report.empty()) {
    std::fwrite(log.report.data(), 1, log.report.size(), stdout);
  }
  std::fflush(stdout);
  return status;
}

}  // namespace sweep
