// The shared main of both programs, and the failure report.
#include "common/run_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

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

// How many bytes of the text after `cuts`, from `from` on and at most
// `limit`, stand unbroken (no cut between them) in the text before the cuts.
// Offsets map back in order, so the stretch ends at the first place where
// the distance between two mapped offsets grows.
std::size_t unbrokenFrom(const std::vector<Cut>& cuts, std::size_t from, std::size_t limit) {
  const std::size_t base = offsetBeforeCuts(cuts, from);
  std::size_t low = 1;  // the first `low` bytes stand unbroken
  std::size_t high = limit;
  while (low < high) {
    const std::size_t middle = low + (high - low + 1) / 2;
    if (offsetBeforeCuts(cuts, from + middle - 1) == base + middle - 1) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return std::min(low, limit);
}

// The line the pass saw at `offset`, cut around it with a caret, when the
// stretch from there to its line feed does not stand in the file as read:
// earlier cuts joined it from pieces. Empty when it stands as read.
std::string joinedLine(std::string_view original, const std::vector<Cut>& cuts, std::size_t offset) {
  std::size_t size = original.size();
  for (const Cut& cut : cuts) size -= cut.length;
  if (offset >= size) return "";
  const std::size_t at = offsetBeforeCuts(cuts, offset);
  const std::size_t unbroken = unbrokenFrom(cuts, offset, size - offset);
  const std::size_t lineFeed = original.find('\n', at);
  if (offset + unbroken == size || (lineFeed != std::string_view::npos && lineFeed < at + unbroken))
    return "";
  // Enough on either side for the excerpt to cut the line as it cuts one in
  // the file.
  constexpr std::size_t kAround = 72;
  const std::size_t start = offset - std::min(offset, kAround);
  const std::size_t end = std::min(size, offset + kAround);
  std::string window;
  for (std::size_t p = start; p < end;) {
    const std::size_t n = unbrokenFrom(cuts, p, end - p);
    window.append(original.substr(offsetBeforeCuts(cuts, p), n));
    p += n;
  }
  return excerptAt(window, offset - start);
}

std::string describeInputLimit(const std::string& path, std::string_view original, const RunLog& log,
                               const Failure& failure) {
  const std::size_t at = offsetBeforeCuts(log.cuts, *failure.offset);
  const LineColumn place = lineColumnAt(original, at);
  std::string report = path + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) + ": " +
                       failure.message + "\n" + excerptAt(original, at);
  const std::string joined = joinedLine(original, log.cuts, *failure.offset);
  if (!joined.empty()) {
    report += "  the statement stands there only as the text reads after the cuts before it:\n" + joined;
  }
  return report;
}

// A closed standard descriptor would be the next open's, the file's own, and
// writes meant for it would land in the file. Each closed one is taken by
// /dev/null opened for reading only, so that writes to it fail and say so.
void takeClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      (void)::open("/dev/null", O_RDONLY);  // the lowest free descriptor: this one
    }
  }
}

// Writes the report lines to standard output. Returns 0 or the error number.
// A reader that is gone would raise SIGPIPE, whose default ends the run with
// neither status 0 nor 1; held while the lines go out, it turns into EPIPE,
// which the run reports, and is then taken back.
int deliverReport(const ReportLines& report) {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &pipe, &before);
  int error = 0;
  report.forEachPiece([&](std::string_view piece) {
    error = writeAll(STDOUT_FILENO, piece);
    return error == 0;
  });
  if (error == EPIPE) {
    const timespec now{};
    sigtimedwait(&pipe, nullptr, &now);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return error;
}

}  // namespace

std::size_t offsetBeforeCuts(const std::vector<Cut>& cuts, std::size_t at) {
  for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
    if (at >= cut->at) at += cut->length;
  }
  return at;
}

namespace {

// What a run does between reading its file and reporting: the passes and the
// write-back, given the path, the text as read, the file and the signals.
using Work = std::function<void(const std::string& path, const TextBuffer& original, const ReadFile& file,
                                SignalHold& signals, RunLog& log)>;

int runRoad(std::string_view programName, int argc, char** argv, Utf8Check check, ReadMode mode,
            const Work& work) {
  takeClosedStandardDescriptors();
  RunLog log;
  int status = 0;
  std::string path;
  TextBuffer original;
  ReadFile file;
  SignalHold signals;
  bool written = false;
  try {
    if (argc < 2) {
      throw Failure(FailureKind::missingArgument,
                    "the path of the file is missing\nusage: " + std::string(programName) + " FILE");
    }
    path = argv[1];
    original = readTextFile(path, file, check, mode);
    work(path, original, file, signals, log);
    written = true;
  } catch (const Failure& failure) {
    status = 1;
    if (failure.kind == FailureKind::inputLimit && failure.offset) {
      writeReport(programName, describeInputLimit(path, original, log, failure));
    } else {
      writeReport(programName, failure.message);
    }
  } catch (const std::bad_alloc&) {
    status = 1;
    // Signals are held from the open for writing on: memory that ran out
    // from there (making the message of a failed write-back) leaves the file
    // in a state this run can no longer tell, so it is not called unchanged.
    writeReport(programName,
                signals.held
                    ? "out of memory while writing '" + path +
                          "' back; the file may be damaged: compare it with a copy, free memory and "
                          "run again"
                    : "out of memory while working on '" + path +
                          "'; the file was not changed: free memory or raise the limit and run again");
  }
  // Report lines are delivered at the end, after a success and a failure
  // alike, and before a signal held since the write-back acts.
  if (!log.report.empty()) {
    if (const int error = deliverReport(log.report)) {
      status = 1;
      writeReport(
          programName,
          written ? "the file '" + path + "' was swept; its report could not be written: " +
                        std::strerror(error) + "; the file keeps the cuts, but their report lines are lost"
                  : std::string("its report lines could not be written either: ") + std::strerror(error));
    }
  }
  signals.release();
  return status;
}

int runCutting(std::string_view programName, int argc, char** argv, ReadMode mode,
               const CuttingPasses& passes) {
  return runRoad(programName, argc, argv, Utf8Check::onRead, mode,
                 [&](const std::string& path, const TextBuffer& original, const ReadFile& file,
                     SignalHold& signals, RunLog& log) {
                   std::vector<std::string_view> pieces;
                   try {
                     pieces = passes(original, log);
                   } catch (const Failure&) {
                     // A pass that found its limit in the zeros of a page
                     // another program cut off found it in no file.
                     failIfCutWhileMapped(path);
                     throw;
                   }
                   writeCutText(path, pieces, original, file, signals, std::move(log.spare));
                 });
}

}  // namespace

int runCuttingProgram(std::string_view programName, int argc, char** argv, const CuttingPasses& passes) {
  return runCutting(programName, argc, argv, ReadMode::mapped, passes);
}

int runProgram(std::string_view programName, int argc, char** argv, const Passes& passes) {
  // Read, not mapped: the models that run this way are the plain road that
  // the programs are checked against.
  std::string result;
  return runCutting(programName, argc, argv, ReadMode::read, [&](std::string_view text, RunLog& log) {
    result = passes(text, log);
    return std::vector<std::string_view>{result};
  });
}

int runBuildingProgram(std::string_view programName, int argc, char** argv, const BuildingPass& pass) {
  return runRoad(programName, argc, argv, Utf8Check::byPasses, ReadMode::mapped,
                 [&](const std::string& path, const TextBuffer& original, const ReadFile& file,
                     SignalHold& signals, RunLog&) {
                   TextBuffer built = pass(original, path);
                   writeBuiltText(path, built, original, file, signals);
                 });
}

}  // namespace sweep
