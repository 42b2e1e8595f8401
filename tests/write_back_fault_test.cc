// Faults injected at the system calls of the file round trip. This test
// program is linked with --wrap for those calls, so each __wrap_ function
// below stands between the round trip and the system: it can fail the Nth
// call of its kind with a given error, interrupt it, or shorten a write.
// After every fault the file must hold either its old bytes or the whole new
// text, never a mix, and the message must say which: also when the file was
// mapped rather than read, so that the write-back overwrites the bytes the
// original is read from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "common/huge_pages.h"
#include "common/mapped_file.h"
#include "common/run_program.h"
#include "common/spare_pages.h"
#include "common/text_file.h"
#include "common/utf8.h"
#include "tests/process_support.h"

// The names are the ones the linker's --wrap gives.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
ssize_t __real_write(int fd, const void* buffer, size_t count);
int __real_fallocate(int fd, int mode, off_t offset, off_t length);
int __real_ftruncate(int fd, off_t length);
int __real_close(int fd);
int __real_fstat(int fd, struct stat* info);
int __real_open(const char* path, int flags, ...);
ssize_t __real_pread(int fd, void* buffer, size_t count, off_t offset);
int __real_fcntl(int fd, int command, ...);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace sweep::testing {
namespace {

enum class Call { write, fallocate, ftruncate, close, fstat, open, pread, duplicate };

// The plan for the calls made while a fault is armed. Only this test
// program has it; the product has no switch of its own.
struct FaultPlan {
  bool armed = false;
  Call kind = Call::write;
  int nth = 0;                 // fail the nth call of `kind` (1-based); 0: none
  bool fromNthOn = false;      // fail every later call of that kind too
  int error = 0;               // errno of the failure; EINTR interrupts it
  std::size_t writeLimit = 0;  // when set, no write takes more bytes
  off_t fakeSize = -1;         // when set, fstat reports this size
  bool takesEffect = false;    // a failing ftruncate still cuts the file
  std::map<Call, int> seen;
  off_t lowestWrite = -1;  // the lowest offset a write began at; -1: none yet
  void (*onCall)(Call) = nullptr;
};
FaultPlan plan;
// A plan that fails the nth call of `kind` with `error`, no write taking
// more than `writeLimit` bytes (0: any), not yet armed.
FaultPlan failing(Call kind, int nth, int error, std::size_t writeLimit) {
  FaultPlan p;
  p.kind = kind;
  p.nth = nth;
  p.error = error;
  p.writeLimit = writeLimit;
  return p;
}

// While on, every allocation of this test program fails, as when memory has
// run out.
bool allocationsFail = false;
// While above 0, that many allocations fail, one after another, and then
// memory can be had again.
int allocationsToFail = 0;

// True when this call of `kind` is to fail; sets errno then.
bool shouldFail(Call kind) {
  if (!plan.armed) return false;
  if (plan.onCall != nullptr) plan.onCall(kind);
  const int count = ++plan.seen[kind];
  if (kind != plan.kind || plan.nth == 0) return false;
  if (count == plan.nth || (plan.fromNthOn && count > plan.nth)) {
    errno = plan.error;
    return true;
  }
  return false;
}

}  // namespace
}  // namespace sweep::testing

using sweep::testing::Call;
using sweep::testing::plan;
using sweep::testing::shouldFail;

void* operator new(std::size_t size) {
  if (sweep::testing::allocationsFail) throw std::bad_alloc();
  if (sweep::testing::allocationsToFail > 0) {
    --sweep::testing::allocationsToFail;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The pair takes its memory from malloc; GCC, which takes operator new for
// the library's own, would call the free a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
  if (shouldFail(Call::write)) return -1;
  if (plan.armed && plan.writeLimit != 0 && count > plan.writeLimit) count = plan.writeLimit;
  if (const off_t at = lseek(fd, 0, SEEK_CUR); plan.armed && at >= 0 && count > 0)
    plan.lowestWrite = plan.lowestWrite < 0 ? at : std::min(plan.lowestWrite, at);
  return __real_write(fd, buffer, count);
}
int __wrap_fallocate(int fd, int mode, off_t offset, off_t length) {
  if (shouldFail(Call::fallocate)) return -1;
  return __real_fallocate(fd, mode, offset, length);
}
int __wrap_ftruncate(int fd, off_t length) {
  if (shouldFail(Call::ftruncate)) {
    const int error = errno;
    if (plan.takesEffect) __real_ftruncate(fd, length);
    errno = error;
    return -1;
  }
  return __real_ftruncate(fd, length);
}
int __wrap_close(int fd) {
  const bool fail = shouldFail(Call::close);
  const int error = errno;
  // The descriptor is released even when close reports an error.
  const int result = __real_close(fd);
  if (fail) {
    errno = error;
    return -1;
  }
  return result;
}
int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (shouldFail(Call::open)) return -1;
  return __real_open(path, flags, mode);
}
ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset) {
  if (shouldFail(Call::pread)) return -1;
  return __real_pread(fd, buffer, count, offset);
}
// The round trip takes fcntl only to duplicate a descriptor and to ask
// whether one is open.
int __wrap_fcntl(int fd, int command, ...) {
  if (command != F_DUPFD_CLOEXEC) return __real_fcntl(fd, command);
  va_list args;
  va_start(args, command);
  const int lowest = va_arg(args, int);
  va_end(args);
  if (shouldFail(Call::duplicate)) return -1;
  return __real_fcntl(fd, command, lowest);
}
int __wrap_fstat(int fd, struct stat* info) {
  if (shouldFail(Call::fstat)) return -1;
  const int result = __real_fstat(fd, info);
  if (plan.armed && plan.fakeSize >= 0) info->st_size = plan.fakeSize;
  return result;
}
}
// NOLINTEND(bugprone-reserved-identifier)

namespace sweep::testing {
namespace {

const char* callName(Call c) {
  switch (c) {
    case Call::write:
      return "write";
    case Call::fallocate:
      return "fallocate";
    case Call::ftruncate:
      return "ftruncate";
    case Call::close:
      return "close";
    case Call::open:
      return "open";
    case Call::fstat:
      return "fstat";
    case Call::pread:
      return "pread";
    case Call::duplicate:
      return "fcntl(F_DUPFD_CLOEXEC)";
  }
  return "?";
}

std::string pattern(std::size_t size, char seed) {
  std::string s(size, ' ');
  for (std::size_t i = 0; i < size; ++i)
    s[i] = static_cast<char>('a' + (static_cast<std::size_t>(seed) + i * 7) % 26);
  return s;
}

struct Outcome {
  bool failed = false;
  std::string message;
  bool heldAfter = false;  // signals still held when writeTextFile returned
};

// How the write-back is given its text: whole, as pieces of the text read,
// built in a buffer of its own over the file mapped, or as pieces that
// stand elsewhere over the file mapped (where a program that cuts passes
// its pieces).
enum class Shape { whole, pieces, mapped, piecesOverMapped };

const char* shapeName(Shape shape) {
  switch (shape) {
    case Shape::whole:
      return "whole";
    case Shape::pieces:
      return "in pieces";
    case Shape::mapped:
      return "over the file mapped";
    case Shape::piecesOverMapped:
      return "in pieces over the file mapped";
  }
  return "?";
}

// `text` cut into pieces of the given sizes in turn, the last one taking
// what is left.
std::vector<std::string_view> piecesOf(std::string_view text, const std::vector<std::size_t>& sizes) {
  std::vector<std::string_view> pieces;
  for (std::size_t k = 0; !text.empty(); ++k) {
    const std::size_t n = std::min(text.size(), sizes[k % sizes.size()]);
    pieces.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return pieces;
}

// Reads the file at `path` as a run does, then writes `text` over it with
// the plan armed; as pieces of `pieceSizes` for Shape::pieces. Signals held
// by the write-back are released only after the outcome is taken, as a run
// releases them after its report.
Outcome writeBack(const std::string& path, const std::string& text, Shape shape = Shape::whole,
                  const std::vector<std::size_t>& pieceSizes = {1, 700, 3000}) {
  Outcome outcome;
  ReadFile file;
  SignalHold signals;
  if (shape == Shape::mapped) {
    const TextBuffer original = readTextFile(path, file, Utf8Check::onRead, ReadMode::mapped);
    EXPECT_TRUE(original.isMappedFile()) << path << " was read, not mapped";
    TextBuffer built(text.size());
    std::memcpy(built.data(), text.data(), text.size());
    built.resize(text.size());
    plan.armed = true;
    try {
      writeBuiltText(path, built, original, file, signals);
    } catch (const Failure& f) {
      outcome.failed = true;
      outcome.message = f.message;
    }
  } else if (shape == Shape::piecesOverMapped) {
    const TextBuffer original = readTextFile(path, file, Utf8Check::onRead, ReadMode::mapped);
    EXPECT_TRUE(original.isMappedFile()) << path << " was read, not mapped";
    plan.armed = true;
    try {
      writeCutText(path, piecesOf(text, pieceSizes), original, file, signals);
    } catch (const Failure& f) {
      outcome.failed = true;
      outcome.message = f.message;
    }
  } else {
    const std::string original(readTextFile(path, file));
    plan.armed = true;
    try {
      if (shape == Shape::whole) {
        writeTextFile(path, text, original, file, signals);
      } else {
        writeTextFile(path, piecesOf(text, pieceSizes), original, file, signals);
      }
    } catch (const Failure& f) {
      outcome.failed = true;
      outcome.message = f.message;
    }
  }
  plan.armed = false;
  outcome.heldAfter = signals.held;
  return outcome;
}

class WriteBackFault : public ::testing::Test {
 protected:
  void SetUp() override {
    plan = FaultPlan{};
    path = dir.file("file.txt");
    writeFile(path, original);
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    ASSERT_EQ(link(path.c_str(), dir.file("hard.txt").c_str()), 0);
    ASSERT_EQ(symlink("file.txt", dir.file("sym.txt").c_str()), 0);
    before = statOf(path);
  }
  // A failure once a mapped file was cut to a shorter new length: the
  // original's last bytes were never copied into memory, so the run cannot
  // put the original back and must not say it did; the file holds the new
  // text, since every write reached it before the cut.
  void expectDamagedAfterTheCut(const Outcome& outcome, const std::string& text, const std::string& context) {
    EXPECT_TRUE(outcome.failed) << context;
    EXPECT_NE(outcome.message.find("may be damaged"), std::string::npos)
        << context << ": " << outcome.message;
    EXPECT_NE(outcome.message.find("already cut off"), std::string::npos)
        << context << ": " << outcome.message;
    expectFileHolds(text, context);
  }
  // A write-back whose plan failed its nth call (0: none) either ends well
  // with the file holding `text`, or fails saying the file was left as it
  // was, and it holds `old`.
  void expectDoneOrLeftAsItWas(const Outcome& outcome, int nth, const std::string& text,
                               const std::string& old, const std::string& context) {
    if (nth == 0) {
      EXPECT_FALSE(outcome.failed) << context << ": " << outcome.message;
      expectFileHolds(text, context);
      return;
    }
    EXPECT_TRUE(outcome.failed) << context;
    EXPECT_NE(outcome.message.find("left as it was"), std::string::npos)
        << context << ": " << outcome.message;
    expectFileHolds(old, context);
  }
  // The file is the same file, with exactly `bytes`, seen through its links.
  void expectFileHolds(const std::string& bytes, const std::string& context) {
    EXPECT_TRUE(readFile(path) == bytes)
        << context << ": the file holds neither the old nor the new text whole";
    EXPECT_TRUE(readFile(dir.file("hard.txt")) == bytes) << context;
    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino) << context;
    EXPECT_EQ(after.st_mode, before.st_mode) << context;
    EXPECT_EQ(after.st_nlink, 2u) << context;
    EXPECT_TRUE(S_ISLNK(lstatOf(dir.file("sym.txt")).st_mode)) << context;
  }
  TempDir dir;
  std::string path;
  const std::string original = pattern(10000, 'o');
  struct stat before {};
};

TEST_F(WriteBackFault, EveryFailedCallLeavesTheOriginal) {
  const std::string longer = pattern(14000, 'l');
  const std::string shorter = pattern(6000, 's');
  for (const Call kind : {Call::write, Call::fallocate, Call::ftruncate, Call::close}) {
    for (const int nth : {1, 2, 3}) {
      for (const int error : {ENOSPC, EIO, EDQUOT, EFBIG}) {
        for (const std::string* text : {&longer, &shorter}) {
          for (const Shape shape : {Shape::whole, Shape::pieces, Shape::mapped, Shape::piecesOverMapped}) {
            writeFile(path, original);
            plan = FaultPlan{};
            plan.kind = kind;
            plan.nth = nth;
            plan.error = error;
            plan.writeLimit = 4096;  // several write calls per text
            const std::string context = std::string(callName(kind)) + " #" + std::to_string(nth) +
                                        " fails with " + std::strerror(error) + ", new text of " +
                                        std::to_string(text->size()) + " " + shapeName(shape);
            const Outcome outcome = writeBack(dir.file("sym.txt"), *text, shape);
            const bool mapped = shape == Shape::mapped || shape == Shape::piecesOverMapped;
            if (mapped && text == &shorter && kind == Call::close && nth == 2) {
              // The close after the cut to length: see AFailureAfterTheCut...
              expectDamagedAfterTheCut(outcome, *text, context);
            } else if (outcome.failed) {
              EXPECT_NE(outcome.message.find(std::strerror(error)), std::string::npos) << context;
              EXPECT_NE(outcome.message.find("left as it was"), std::string::npos)
                  << context << ": " << outcome.message;
              // A shorter text is not reserved for: its first write is the first change.
              const bool nothingWritten = nth == 1 && kind == Call::write && text == &shorter;
              EXPECT_EQ(outcome.message.find("nothing was written") != std::string::npos, nothingWritten)
                  << context << ": " << outcome.message;
              EXPECT_NE(outcome.message.find("sym.txt"), std::string::npos) << context;
              expectFileHolds(original, context);
            } else {
              // The failing call was never reached: the write-back is complete.
              EXPECT_LT(plan.seen[kind], nth) << context;
              expectFileHolds(*text, context);
            }
          }
        }
      }
    }
  }
}

TEST_F(WriteBackFault, ShortWritesAndInterruptionsComplete) {
  const std::string text = pattern(14000, 'n');
  struct Row {
    Call kind;
    int error;
    std::size_t writeLimit;
  };
  const Row rows[] = {
      {Call::write, 0, 1},  // one byte per call
      {Call::write, 0, 333},       {Call::write, EINTR, 4096},       {Call::fallocate, EINTR, 0},
      {Call::ftruncate, EINTR, 0}, {Call::fallocate, EOPNOTSUPP, 0},  // a file system without reservations
  };
  for (const Row& row : rows) {
    for (const Shape shape : {Shape::whole, Shape::mapped, Shape::piecesOverMapped}) {
      writeFile(path, original);
      plan = FaultPlan{};
      plan.kind = row.kind;
      plan.nth = row.error == 0 ? 0 : 1;
      plan.error = row.error;
      plan.writeLimit = row.writeLimit;
      const std::string context = std::string(callName(row.kind)) + " limit " +
                                  std::to_string(row.writeLimit) + " " + shapeName(shape);
      const Outcome outcome = writeBack(path, text, shape);
      EXPECT_FALSE(outcome.failed) << context << ": " << outcome.message;
      expectFileHolds(text, context);
    }
  }
}

TEST_F(WriteBackFault, PiecesReachTheFileInOrder) {
  // Pieces below, at and above the size of the buffer that gathers small
  // ones, and many tiny ones between them, through short writes.
  const std::size_t buffer = std::size_t{256} * 1024;
  const std::string text = pattern(3 * buffer + 12345, 'p');
  const std::vector<std::vector<std::size_t>> shapes = {
      {1}, {buffer}, {buffer - 1, 2}, {buffer + 1, 1, 1, 1, 100000}, {200000, 3, 100000, 7, 5},
  };
  for (const auto& sizes : shapes) {
    for (const std::size_t limit : {std::size_t{0}, std::size_t{65536 + 3}}) {
      writeFile(path, original);
      plan = FaultPlan{};
      plan.writeLimit = limit;
      const std::string context =
          "pieces of " + std::to_string(sizes[0]) + "..., write limit " + std::to_string(limit);
      const Outcome outcome = writeBack(path, text, Shape::pieces, sizes);
      EXPECT_FALSE(outcome.failed) << context << ": " << outcome.message;
      expectFileHolds(text, context);
    }
  }
}

TEST_F(WriteBackFault, AMappedFileGetsEveryChunkBackAfterAFailure) {
  // Over a mapped file the write-back goes in chunks of 256 KiB, each one's
  // original bytes kept in the new text's buffer once it is written; the
  // original's bytes past a shorter new text stay in the file, which is
  // closed (a first close, through a duplicate) before it is cut to length.
  // A failure at any chunk, at that close or at the cut must find them all,
  // also when those bytes run to megabytes; so must a failure to read a
  // chunk's original bytes aside.
  const std::size_t chunk = std::size_t{256} * 1024;
  const std::string originals[] = {pattern(3 * chunk + 5000, 'L'), pattern(std::size_t{9} << 20, 'M')};
  const std::string texts[] = {pattern(4 * chunk + 77, 'g'), pattern(3 * chunk + 5000, 'e'),
                               pattern(chunk + 1, 's'), pattern(100, 't')};
  struct Row {
    Call kind;
    int nth;
  };
  const Row rows[] = {
      {Call::write, 1},     {Call::write, 2}, {Call::write, 3},     {Call::write, 4},
      {Call::write, 5},     {Call::write, 9}, {Call::ftruncate, 1}, {Call::close, 1},
      {Call::fallocate, 1}, {Call::pread, 1}, {Call::pread, 3}};  // a chunk's original bytes unreadable
  for (const std::string& large : originals) {
    for (const std::string& text : texts) {
      for (const Row& row : rows) {
        writeFile(path, large);
        plan = FaultPlan{};
        plan.kind = row.kind;
        plan.nth = row.nth;
        plan.error = EIO;
        plan.writeLimit = chunk / 2 + 3;  // each chunk in two calls, the second short of the first
        const std::string context = std::string(callName(row.kind)) + " #" + std::to_string(row.nth) +
                                    " fails, new text of " + std::to_string(text.size()) + " over " +
                                    std::to_string(large.size());
        const Outcome outcome = writeBack(path, text, Shape::mapped);
        if (outcome.failed) {
          EXPECT_NE(outcome.message.find("left as it was"), std::string::npos)
              << context << ": " << outcome.message;
          expectFileHolds(large, context);
        } else {
          EXPECT_LT(plan.seen[row.kind], row.nth) << context;
          expectFileHolds(text, context);
        }
      }
    }
  }
}

// The stretches of a text that a program cuts: `at` and `length` in the
// text as read, in order.
struct Stretch {
  std::size_t at;
  std::size_t length;
};

// The pieces of `text` that survive `cuts`.
std::vector<std::string_view> survivors(std::string_view text, const std::vector<Stretch>& cuts) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  for (const Stretch& cut : cuts) {
    if (cut.at > at) pieces.push_back(text.substr(at, cut.at - at));
    at = cut.at + cut.length;
  }
  if (at < text.size()) pieces.push_back(text.substr(at));
  return pieces;
}

std::string joinedPieces(const std::vector<std::string_view>& pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text += piece;
  return text;
}

// Reads the file at `path`, mapped or read, and writes back with the plan
// armed the pieces of it that survive `cuts`, as a program that cuts hands
// them back.
Outcome cutBack(const std::string& path, const std::vector<Stretch>& cuts, ReadMode mode) {
  Outcome outcome;
  ReadFile file;
  SignalHold signals;
  const TextBuffer original = readTextFile(path, file, Utf8Check::onRead, mode);
  EXPECT_EQ(original.isMappedFile(), mode == ReadMode::mapped) << path;
  const std::vector<std::string_view> pieces = survivors(original, cuts);
  plan.armed = true;
  try {
    writeCutText(path, pieces, original, file, signals);
  } catch (const Failure& f) {
    outcome.failed = true;
    outcome.message = f.message;
  }
  plan.armed = false;
  outcome.heldAfter = signals.held;
  return outcome;
}

// Cuts of a text of `size` bytes, as a program that cuts makes them: where
// the first falls, how long the pieces between are, where the last ends.
struct CutShape {
  const char* name;
  std::vector<Stretch> (*cuts)(std::size_t size);
};

const CutShape cutShapes[] = {
    {"a cut at the end only (nothing to write, only the cut to length)",
     [](std::size_t size) {
       return std::vector<Stretch>{{size - 300, 300}};
     }},
    {"nothing cut (one byte written)", [](std::size_t) { return std::vector<Stretch>{}; }},
    {"everything cut",
     [](std::size_t size) {
       return std::vector<Stretch>{{0, size}};
     }},
    {"a few short cuts: long pieces from the overwritten bytes",
     [](std::size_t size) {
       return std::vector<Stretch>{{1000, 100}, {size / 2, 7}, {size - 50, 50}};
     }},
    {"the first cut halfway, then tiny pieces, then a long one from past the new end",
     [](std::size_t size) {
       std::vector<Stretch> cuts;
       std::size_t at = size / 2;
       for (; at < size / 2 + 30000; at += 8) cuts.push_back({at, 5});
       cuts.push_back({at, size - (std::size_t{300} << 10) - at});
       return cuts;
     }},
    {"a long piece from right at the new end, written to end in the page it begins in",
     [](std::size_t size) {
       // Source and destination of one write share a page of the file,
       // never a byte: the kernel copies from the page it writes into.
       const std::size_t first = 10 + size % 2;
       return std::vector<Stretch>{{first, (size - first) / 2}};
     }},
    {"nearly all cut: ten bytes, then a long piece from past the new end",
     [](std::size_t size) {
       return std::vector<Stretch>{{10, size - (std::size_t{300} << 10) - 10}};
     }},
    {"one byte kept of every three, all through",
     [](std::size_t size) {
       std::vector<Stretch> cuts;
       for (std::size_t at = 1; at + 2 <= size; at += 3) cuts.push_back({at, 2});
       return cuts;
     }},
};

TEST_F(WriteBackFault, ACutTextGetsEveryOverwrittenByteBackAfterAFailure) {
  // A program that cuts hands back pieces of its input. Over the file
  // mapped, the bytes the write-back overwrites (from the first cut to the
  // new end) are all the original a restore has, and the source of the
  // pieces that stood there; the pieces from past the new end are written
  // from the mapping itself, long ones straight, short ones gathered. Over
  // the file read, the pieces before the first cut are not written either.
  // A failure at any call, in any chunk, must find the file as it was; a
  // failure after the cut to length must say it may be damaged; short and
  // interrupted writes must complete; and nothing is written before the
  // first cut, but one byte when nothing was cut.
  const std::size_t chunk = std::size_t{256} * 1024;
  // The second is copied aside in pages of its own, as a large file is.
  const std::string originals[] = {pattern(3 * chunk + 5000, 'L'), pattern(std::size_t{3} << 20, 'M')};
  struct Row {
    Call kind;
    int nth;
    int error;
    bool takesEffect = false;
  };
  const Row rows[] = {
      {Call::write, 0, 0},
      {Call::write, 1, EIO},
      {Call::write, 2, ENOSPC},
      {Call::write, 3, EIO},
      {Call::write, 5, EDQUOT},
      {Call::write, 9, EIO},
      {Call::write, 2, EINTR},
      {Call::ftruncate, 1, EIO},
      {Call::ftruncate, 1, EINTR},
      {Call::close, 1, EIO},
      {Call::close, 2, EIO},
      {Call::fstat, 3, EIO},
      {Call::ftruncate, 1, EIO, true},  // a cut that fails having cut
      // A write that cannot read its bytes, with the file still whole: a
      // page of the mapping unreadable for another reason than a cut (an
      // I/O error on the disk), which leaves the write-back undoable.
      {Call::write, 1, EFAULT},
      {Call::write, 3, EFAULT},
  };
  for (const std::string& large : originals) {
    writeFile(path, large);
    for (const CutShape& shape : cutShapes) {
      const std::vector<Stretch> cuts = shape.cuts(large.size());
      const std::string text = joinedPieces(survivors(large, cuts));
      const std::size_t firstCut = cuts.empty() ? large.size() - 1 : cuts.front().at;
      for (const Row& row : rows) {
        for (const std::size_t limit : {std::size_t{0}, chunk / 2 + 3}) {
          for (const ReadMode mode : {ReadMode::read, ReadMode::mapped}) {
            writeFile(path, large);
            plan = failing(row.kind, row.nth, row.error, limit);
            plan.takesEffect = row.takesEffect;
            const std::string context =
                std::string(callName(row.kind)) + " #" + std::to_string(row.nth) + " fails with " +
                std::strerror(row.error) + ", write limit " + std::to_string(limit) + ", " + shape.name +
                ", of " + std::to_string(large.size()) + (mode == ReadMode::mapped ? " mapped" : " read");
            const Outcome outcome = cutBack(path, cuts, mode);
            const bool afterTheCut = mode == ReadMode::mapped && text.size() < large.size() &&
                                     ((row.kind == Call::close && row.nth == 2) || row.takesEffect);
            if (!outcome.failed) {
              EXPECT_TRUE(row.error == EINTR || plan.seen[row.kind] < row.nth || row.nth == 0) << context;
              expectFileHolds(text, context);
            } else if (afterTheCut) {
              expectDamagedAfterTheCut(outcome, text, context);
            } else {
              EXPECT_NE(outcome.message.find("left as it was"), std::string::npos)
                  << context << ": " << outcome.message;
              expectFileHolds(large, context);
            }
            if (row.nth == 0) {
              EXPECT_FALSE(outcome.failed) << context << ": " << outcome.message;
              EXPECT_TRUE(outcome.heldAfter) << context;
              const off_t lowest = plan.lowestWrite;
              if (text.size() == firstCut) {
                EXPECT_EQ(lowest, -1) << context << ": the text was written, not only cut to length";
              } else {
                EXPECT_EQ(lowest, static_cast<off_t>(firstCut))
                    << context << ": the write-back began elsewhere than at the first cut";
              }
            }
          }
        }
      }
    }
  }
}

TEST_F(WriteBackFault, ALargeCutTextCopiedAsideWithASecondThreadComesBackWhole) {
  // From kCopyWithHelperFrom bytes on, the bytes the write-back will
  // overwrite are copied aside while a second thread makes the pages they
  // land on: every one of them must be there for a restore, at its place,
  // whichever write fails. The bytes repeat nowhere, so a stretch copied to
  // the wrong place shows.
  std::string large(kCopyWithHelperFrom + (std::size_t{3} << 20) + 4097, ' ');
  std::uint64_t x = 0x2545F4914F6CDD1DULL;
  for (char& c : large) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>('a' + (x >> 40) % 26);
  }
  const std::vector<Stretch> cuts = {{1000, 100}, {large.size() / 2, 7}, {large.size() - 50, 50}};
  const std::string text = joinedPieces(survivors(large, cuts));
  struct Row {
    Call kind;
    int nth;
    int error;
    std::size_t writeLimit = 0;  // the most one write takes: 0, all it is given
  };
  // Each long piece goes out in one write, or with writes of at most 1 MiB
  // in about eleven, the last ones from past the middle.
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const Row rows[] = {{Call::write, 0, 0},         {Call::write, 1, EIO},       {Call::write, 2, ENOSPC},
                      {Call::write, 2, EIO, kMiB}, {Call::write, 9, EIO, kMiB}, {Call::write, 11, EIO, kMiB},
                      {Call::ftruncate, 1, EIO},   {Call::close, 1, EIO}};
  for (const Row& row : rows) {
    writeFile(path, large);
    plan = failing(row.kind, row.nth, row.error, row.writeLimit);
    const std::string context = std::string(callName(row.kind)) + " #" + std::to_string(row.nth) +
                                ", write limit " + std::to_string(row.writeLimit);
    expectDoneOrLeftAsItWas(cutBack(path, cuts, ReadMode::mapped), row.nth, text, large, context);
  }
}

TEST_F(WriteBackFault, ACutTextCopiedAsideIntoSparePagesComesBackWhole) {
  // The bytes the write-back overwrites, and the short pieces from past the
  // new end, are copied into pages a program's passes were done with, which
  // hold their bytes: none handed over, fewer than the copies take, more,
  // in one range or several. Whichever write fails, every overwritten byte
  // must come back from there, and nothing the pages held before may reach
  // the file.
  const std::string large = pattern((std::size_t{6} << 20) + 4097, 'S');
  const std::vector<Stretch> cuts = {{1000, 100}, {large.size() / 2, 7}, {large.size() - 700000, 650000}};
  const std::string text = joinedPieces(survivors(large, cuts));
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::vector<std::size_t> spares[] = {{},
                                             {2 * kMiB},
                                             {4 * kMiB, 2 * kMiB, std::size_t{64} * 1024},
                                             {16 * kMiB},
                                             {2 * kMiB, 2 * kMiB, 2 * kMiB, 2 * kMiB}};
  struct Row {
    Call kind;
    int nth;
    int error;
    std::size_t writeLimit = 0;
  };
  const Row rows[] = {{Call::write, 0, 0},         {Call::write, 1, EIO},     {Call::write, 2, ENOSPC, kMiB},
                      {Call::write, 5, EIO, kMiB}, {Call::ftruncate, 1, EIO}, {Call::close, 1, EIO}};
  for (const std::vector<std::size_t>& sizes : spares) {
    for (const Row& row : rows) {
      writeFile(path, large);
      const std::string context = std::to_string(sizes.size()) + " spare ranges, first " +
                                  (sizes.empty() ? std::string("none") : std::to_string(sizes.front())) +
                                  ", " + callName(row.kind) + " #" + std::to_string(row.nth);
      ReadFile file;
      SignalHold signals;
      const TextBuffer read = readTextFile(path, file, Utf8Check::onRead, ReadMode::mapped);
      ASSERT_TRUE(read.isMappedFile()) << context;
      const std::vector<std::string_view> pieces = survivors(read, cuts);
      SparePages spare;
      for (const std::size_t size : sizes) {
        ZeroedMemory memory(size, Pages::ordinary);
        std::memset(memory.data, '#', memory.size);  // what the passes left in them
        spare.add(std::move(memory));
      }
      plan = failing(row.kind, row.nth, row.error, row.writeLimit);
      plan.armed = true;
      Outcome outcome;
      try {
        writeCutText(path, pieces, read, file, signals, std::move(spare));
      } catch (const Failure& f) {
        outcome.failed = true;
        outcome.message = f.message;
      }
      plan.armed = false;
      expectDoneOrLeftAsItWas(outcome, row.nth, text, large, context);
    }
  }
}

TEST_F(WriteBackFault, EveryWriteOfACutTextCanFailAndFindTheFileAsItWas) {
  // Each write of the write-back in turn fails, through short writes, until
  // one write-back never reaches the failing call: whichever chunk or piece
  // it was, the file is put back.
  const std::size_t chunk = std::size_t{256} * 1024;
  const std::string large = pattern(3 * chunk + 5000, 'E');
  for (const CutShape& shape : cutShapes) {
    const std::vector<Stretch> cuts = shape.cuts(large.size());
    for (const ReadMode mode : {ReadMode::read, ReadMode::mapped}) {
      for (int nth = 1;; ++nth) {
        writeFile(path, large);
        plan = FaultPlan{};
        plan.kind = Call::write;
        plan.nth = nth;
        plan.error = EIO;
        plan.writeLimit = chunk / 3 + 1;
        const std::string context = "write #" + std::to_string(nth) + ", " + shape.name +
                                    (mode == ReadMode::mapped ? " mapped" : " read");
        const Outcome outcome = cutBack(path, cuts, mode);
        if (!outcome.failed) {
          expectFileHolds(joinedPieces(survivors(large, cuts)), context);
          break;
        }
        EXPECT_NE(outcome.message.find("left as it was"), std::string::npos)
            << context << ": " << outcome.message;
        expectFileHolds(large, context);
        ASSERT_LT(nth, 100) << context << ": the write-back never ends";
      }
    }
  }
}

TEST_F(WriteBackFault, AFileCutShortDuringTheWriteBackOfACutTextIsNeverSaidWritten) {
  // Another program cuts the file as the first write begins, past where it
  // begins. Over the mapping, a long piece from past the new end is written
  // from the mapped pages, which are gone: the write fails (the system
  // does not raise SIGBUS inside a call) and the run must say the file may
  // be damaged. Short pieces from there were copied before the open, since
  // gathering them from the mapping now would end the run by SIGBUS. They
  // and the pieces from the bytes copied aside go in whole, but the file is
  // then shorter than the original before the cut to length: no run may
  // call that written, nor put its original back over the other program's
  // cut. A run that met the cut before its first byte went in says that
  // it wrote nothing.
  static std::string target;
  target = path;
  const std::size_t chunk = std::size_t{256} * 1024;
  const std::string large = pattern(12 * chunk + 5000, 'K');
  struct Row {
    const char* name;
    std::vector<Stretch> cuts;
    bool wroteFirst;  // the run wrote to the file before it met the cut
  };
  std::vector<Stretch> shortPieces = {{10, 4 * chunk}};
  for (std::size_t at = 4 * chunk + 20; at + 5 < large.size(); at += 8) shortPieces.push_back({at, 5});
  const Row rows[] = {
      // Its first write is the long piece, which takes no byte.
      {"a long piece from past the new end", {{10, large.size() - 2 * chunk - 10}}, false},
      {"short pieces from past the new end", shortPieces, true},
      {"pieces from the bytes copied aside", {{3 * chunk, 100}, {4 * chunk, large.size() - 4 * chunk}}, true},
  };
  for (const Row& row : rows) {
    writeFile(path, large);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      plan = FaultPlan{};
      plan.onCall = [](Call kind) {
        if (kind == Call::write && plan.seen[Call::write] == 0) (void)truncate(target.c_str(), 1 << 20);
      };
      const Outcome outcome = cutBack(path, row.cuts, ReadMode::mapped);
      const bool damagedSaid = outcome.message.find("may be damaged") != std::string::npos;
      const bool leftSaid = outcome.message.find(
                                "nothing was written to it; it was left as that program "
                                "left it") != std::string::npos;
      _exit(!outcome.failed ? 0 : damagedSaid ? 3 : leftSaid ? 5 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << row.name << ": the run ended by signal "
                                   << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "?");
    if (row.wroteFirst) {
      EXPECT_EQ(WEXITSTATUS(status), 3) << row.name << ": not said to be maybe damaged";
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 5) << row.name << ": not said to be left as the other program left it";
      EXPECT_TRUE(readFile(path) == large.substr(0, std::size_t{1} << 20)) << row.name;
    }
  }
}

TEST_F(WriteBackFault, AFailureAfterTheCutToLengthSaysTheFileMayBeDamaged) {
  // A cut to length that fails having shortened the file anyway, and the
  // close that follows the cut: the bytes past the new text are gone.
  const std::string large = pattern(std::size_t{3} << 20, 'M');
  const std::string text = pattern(100000, 't');
  struct Row {
    Call kind;
    int nth;
    bool takesEffect;
  };
  for (const Row row : {Row{Call::ftruncate, 1, true}, Row{Call::close, 2, false}}) {
    writeFile(path, large);
    plan = FaultPlan{};
    plan.kind = row.kind;
    plan.nth = row.nth;
    plan.error = EIO;
    plan.takesEffect = row.takesEffect;
    const std::string context = std::string(callName(row.kind)) + " #" + std::to_string(row.nth) + " fails";
    expectDamagedAfterTheCut(writeBack(path, text, Shape::mapped), text, context);
  }
}

TEST_F(WriteBackFault, OutOfDescriptorsTheMappedFileIsStillCut) {
  // With no descriptor left to close the writer through before the cut,
  // the file is cut through the writer: the run still succeeds.
  const std::string large = pattern(std::size_t{1} << 20, 'M');
  const std::string text = pattern(5000, 't');
  writeFile(path, large);
  plan = FaultPlan{};
  plan.kind = Call::duplicate;
  plan.nth = 1;
  plan.error = EMFILE;
  const Outcome outcome = writeBack(path, text, Shape::mapped);
  EXPECT_FALSE(outcome.failed) << outcome.message;
  EXPECT_EQ(plan.seen[Call::duplicate], 1);
  expectFileHolds(text, "no descriptor to duplicate");
}

TEST_F(WriteBackFault, AFileCutShortWhileMappedIsLeftAsTheOtherProgramLeftIt) {
  // Another program cuts the file while the run reads it through its
  // mapping: the pages past the new end would raise SIGBUS. The run reads
  // zeros there instead, and refuses to write.
  const std::string large = pattern(5 * 4096 + 100, 'c');
  for (const std::size_t cutTo : {std::size_t{0}, std::size_t{4096}, std::size_t{3 * 4096 + 5}}) {
    writeFile(path, large);
    ReadFile file;
    const TextBuffer mapped = readTextFile(path, file, Utf8Check::onRead, ReadMode::mapped);
    ASSERT_TRUE(mapped.isMappedFile());
    EXPECT_FALSE(mappedFileLostPages());
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(cutTo)), 0);
    std::size_t zeros = 0;
    for (const char c : mapped.view()) zeros += c == '\0' ? 1u : 0u;
    EXPECT_EQ(zeros, large.size() - cutTo) << "cut to " << cutTo;
    EXPECT_TRUE(mappedFileLostPages());
    TextBuffer built(10);
    std::memcpy(built.data(), "new text\n", 9);
    built.resize(9);
    SignalHold signals;
    std::string message;
    try {
      writeBuiltText(path, built, mapped, file, signals);
    } catch (const Failure& f) {
      message = f.message;
    }
    EXPECT_NE(message.find("was cut short by another program while it was being read; it was left as that "
                           "program left it"),
              std::string::npos)
        << message;
    EXPECT_TRUE(readFile(path) == large.substr(0, cutTo)) << "cut to " << cutTo;
  }
  EXPECT_FALSE(mappedFileLostPages()) << "a new mapping starts with no page lost";
}

TEST_F(WriteBackFault, ALargeCutTextWhoseMappingLostPagesIsNotWritten) {
  // Another program cuts the file after it was read and before the bytes
  // the write-back overwrites are copied aside: that copy, large enough to
  // go with a second thread, reads the lost pages as zeros on this thread
  // while the other makes the pages they land on. The run must refuse to
  // write, end by no signal, and leave the file as that program left it.
  const std::string large = pattern(kCopyWithHelperFrom + (std::size_t{3} << 20) + 4097, 'H');
  const std::vector<Stretch> cuts = {{1000, 100}, {large.size() - 50, 50}};
  for (const std::size_t cutTo :
       {std::size_t{4096}, std::size_t{5} << 20, large.size() / 4096 * 4096 - 4096}) {
    writeFile(path, large);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ReadFile file;
      SignalHold signals;
      const TextBuffer read = readTextFile(path, file, Utf8Check::onRead, ReadMode::mapped);
      if (!read.isMappedFile() || truncate(path.c_str(), static_cast<off_t>(cutTo)) != 0) _exit(2);
      const std::vector<std::string_view> pieces = survivors(read, cuts);
      try {
        writeCutText(path, pieces, read, file, signals);
      } catch (const Failure& f) {
        _exit(f.message.find("it was left as that program left it, and this run's result was not written") !=
                      std::string::npos
                  ? 5
                  : 4);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "cut to " << cutTo << ": the run ended by signal "
                                   << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "?");
    EXPECT_EQ(WEXITSTATUS(status), 5) << "cut to " << cutTo;
    EXPECT_TRUE(readFile(path) == large.substr(0, cutTo)) << "cut to " << cutTo;
  }
}

TEST_F(WriteBackFault, ACharacterCutInTwoByAnotherProgramIsNoInvalidText) {
  // Another program cuts the mapped file in the middle of a character: the
  // zeros read past the cut make the text look invalid. The run must say
  // that the file was cut short, not that it was not UTF-8 and unchanged.
  const std::string text = std::string(4095, 'a') + "\xC3\xA9" + std::string(5000, 'b');
  writeFile(path, text);
  ReadFile file;
  const TextBuffer mapped = readTextFile(path, file, Utf8Check::byPasses, ReadMode::mapped);
  ASSERT_TRUE(mapped.isMappedFile());
  ASSERT_EQ(truncate(path.c_str(), 4096), 0);
  const std::size_t bad = findInvalidUtf8(mapped);
  ASSERT_EQ(bad, 4095u) << "the cut no longer breaks the character: the test tries nothing";
  std::string message;
  try {
    failInvalidText(path, mapped, bad);
  } catch (const Failure& f) {
    message = f.message;
  }
  EXPECT_NE(message.find("was cut short by another program while it was being read"), std::string::npos)
      << message;
  EXPECT_EQ(message.find("not valid UTF-8"), std::string::npos) << message;
}

TEST_F(WriteBackFault, AFileCutShortDuringTheMappedWriteBackIsStillWrittenWhole) {
  // Another program cuts the file once the first chunk is in it, before the
  // next chunk's original bytes are kept. Signals are held by then, so a
  // fault on the mapping would not reach the guard: it would end the run
  // with the file half new, half cut. The run must instead write its whole
  // text, as it would over a file it read, or say the file may be damaged.
  static std::string target;
  target = path;
  const std::size_t chunk = std::size_t{256} * 1024;
  const std::string large = pattern(3 * chunk + 5000, 'K');
  for (const std::size_t textSize : {4 * chunk + 77, 2 * chunk + 9}) {
    const std::string text = pattern(textSize, 'w');
    writeFile(path, large);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      plan = FaultPlan{};
      plan.onCall = [](Call kind) {
        if (kind == Call::write && plan.seen[Call::write] == 1) (void)truncate(target.c_str(), 4096);
      };
      const Outcome outcome = writeBack(path, text, Shape::mapped);
      const bool damagedSaid = outcome.message.find("may be damaged") != std::string::npos;
      _exit(!outcome.failed ? 0 : damagedSaid ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string context = "new text of " + std::to_string(textSize);
    ASSERT_TRUE(WIFEXITED(status)) << context << ": the run ended by signal "
                                   << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "?")
                                   << " in the middle of its write-back";
    EXPECT_NE(WEXITSTATUS(status), 4) << context << ": a failure that does not say the file may be damaged";
    if (WEXITSTATUS(status) == 0) expectFileHolds(text, context);
  }
}

TEST_F(WriteBackFault, AFileThatCannotBeRestoredIsReportedAsDamaged) {
  struct Row {
    Call kind;
    int nth;
  };
  // The restore's writes fail as well; the close after the write-back and
  // the restore's own close both fail.
  for (const Row row : {Row{Call::write, 2}, Row{Call::close, 1}}) {
    for (const Shape shape : {Shape::whole, Shape::mapped, Shape::piecesOverMapped}) {
      writeFile(path, original);
      plan = FaultPlan{};
      plan.kind = row.kind;
      plan.nth = row.nth;
      plan.fromNthOn = true;
      plan.error = EIO;
      plan.writeLimit = 4096;
      const Outcome outcome = writeBack(path, pattern(14000, 'd'), shape);
      ASSERT_TRUE(outcome.failed) << callName(row.kind) << " " << shapeName(shape);
      EXPECT_NE(outcome.message.find("may be damaged: it should hold the 10000 bytes it had when read"),
                std::string::npos)
          << callName(row.kind) << ": " << outcome.message;
      EXPECT_EQ(outcome.message.find("left as it was"), std::string::npos) << outcome.message;
    }
  }
}

TEST_F(WriteBackFault, MemoryRunningOutAfterAFailedWriteStillPutsTheFileBack) {
  // The second write fails when part of the new text is in the file, and from
  // then on no memory can be had: the file is put back before the message,
  // which needs memory, is made.
  plan.kind = Call::write;
  plan.nth = 2;
  plan.error = ENOSPC;
  plan.writeLimit = 4096;
  // Every count is made now, so that counting the calls takes no memory.
  for (const Call kind :
       {Call::write, Call::fallocate, Call::ftruncate, Call::close, Call::fstat, Call::open})
    plan.seen[kind] = 0;
  plan.onCall = [](Call kind) {
    if (kind == Call::write && plan.seen[Call::write] == 1) allocationsFail = true;
  };
  const FaultPlan armed = plan;
  for (const Shape shape : {Shape::whole, Shape::mapped, Shape::piecesOverMapped}) {
    writeFile(path, original);
    plan = armed;
    bool outOfMemory = false;
    try {
      (void)writeBack(path, pattern(14000, 'm'), shape);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    allocationsFail = false;
    plan = FaultPlan{};
    EXPECT_TRUE(outOfMemory) << "memory never ran out: the test no longer tries what it says";
    expectFileHolds(original, std::string("a failed write, then no memory, ") + shapeName(shape));
  }
}

TEST_F(WriteBackFault, MemoryRunningOutForTheMessageOfATornFileNeverSaysUnchanged) {
  // Every write from the second on fails, the restore's too, so the file is
  // left torn; then the message of that failure finds no memory. The run's
  // own report must not call the file unchanged.
  plan.kind = Call::write;
  plan.nth = 2;
  plan.fromNthOn = true;
  plan.error = EIO;
  plan.writeLimit = 4096;
  for (const Call kind :
       {Call::write, Call::fallocate, Call::ftruncate, Call::close, Call::fstat, Call::open, Call::pread})
    plan.seen[kind] = 0;
  // The close after the failed restore is the last call before the message.
  plan.onCall = [](Call kind) {
    if (kind == Call::close && plan.seen[Call::write] >= 2) allocationsToFail = 1;
  };
  const std::string text = pattern(14000, 'n');
  std::string arg0 = "deadsweep";
  std::string arg1 = path;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  TempDir errors;
  const std::string errorPath = errors.file("stderr");
  const int saved = dup(STDERR_FILENO);
  const int into = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(into, 0);
  dup2(into, STDERR_FILENO);
  plan.armed = true;
  const int status = runCuttingProgram(
      "deadsweep", 2, argv, [&](std::string_view, RunLog&) { return std::vector<std::string_view>{text}; });
  plan = FaultPlan{};
  allocationsToFail = 0;
  dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(into);
  const std::string report = readFile(errorPath);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(report.find("not changed"), std::string::npos) << report;
  EXPECT_NE(report.find("may be damaged"), std::string::npos) << report;
  EXPECT_NE(readFile(path), original) << "the restore did not fail: the test no longer tries what it says";
}

TEST_F(WriteBackFault, APathThatNamesAnotherFileAfterAFailedCloseIsNotWrittenTo) {
  // The close after the write-back fails, so the original must go back in
  // through a new open of the path; by then another program has put another
  // file there, which must keep its bytes.
  static std::string target;
  static std::string other;
  target = path;
  other = dir.file("other.txt");
  writeFile(other, "the other program's file\n");
  plan.kind = Call::close;
  plan.nth = 1;
  plan.error = EIO;
  plan.onCall = [](Call kind) {
    if (kind == Call::close && plan.seen[Call::close] == 0) rename(other.c_str(), target.c_str());
  };
  const Outcome outcome = writeBack(path, pattern(14000, 'c'));
  ASSERT_TRUE(outcome.failed);
  EXPECT_NE(outcome.message.find("may be damaged"), std::string::npos) << outcome.message;
  EXPECT_NE(outcome.message.find("the path names another file now"), std::string::npos) << outcome.message;
  EXPECT_EQ(readFile(path), "the other program's file\n");
}

TEST_F(WriteBackFault, ARealFileSizeLimitIsAnOrdinaryFailure) {
  // A write past the limit fails with EFBIG and raises SIGXFSZ, whose default
  // action ends the process; the failure must be reported, the signal dropped.
  struct Row {
    std::size_t textSize;
    rlim_t limit;
  };
  const Row rows[] = {{14000, 12000}, {9000, 4096}, {9000, 0}};
  for (const Row& row : rows) {
    for (const Shape shape : {Shape::whole, Shape::mapped, Shape::piecesOverMapped}) {
      writeFile(path, original);
      struct rlimit old {};
      getrlimit(RLIMIT_FSIZE, &old);
      struct rlimit limited = old;
      limited.rlim_cur = row.limit;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
      const Outcome outcome = writeBack(path, pattern(row.textSize, 'f'), shape);
      setrlimit(RLIMIT_FSIZE, &old);
      const std::string context = std::to_string(row.textSize) + " bytes, limit " +
                                  std::to_string(row.limit) + " " + shapeName(shape);
      EXPECT_TRUE(outcome.failed) << context;
      EXPECT_NE(outcome.message.find("File too large; the file was left as it was"), std::string::npos)
          << context << ": " << outcome.message;
      EXPECT_NE(outcome.message.find("ulimit -f"), std::string::npos) << outcome.message;
      expectFileHolds(original, context);
    }
  }
}

TEST_F(WriteBackFault, SignalsThatEndTheProcessWaitForTheRun) {
  static volatile std::sig_atomic_t arrived = 0;
  static bool arrivedDuringWriteBack = false;
  static int sent = 0;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                           SIGXCPU, SIGXFSZ, SIGPIPE, SIGRTMIN}) {
    writeFile(path, original);
    plan = FaultPlan{};
    arrived = 0;
    arrivedDuringWriteBack = false;
    sent = signal;
    struct sigaction action {};
    struct sigaction old {};
    action.sa_handler = [](int) { arrived = 1; };
    sigaction(signal, &action, &old);
    plan.writeLimit = 4096;
    plan.onCall = [](Call kind) {
      if (arrived != 0) arrivedDuringWriteBack = true;
      if (kind == Call::write && plan.seen[Call::write] == 0) raise(sent);
    };
    const std::string text = pattern(14000, 't');
    const Outcome outcome = writeBack(path, text);
    sigaction(signal, &old, nullptr);
    const std::string context = strsignal(signal);
    EXPECT_FALSE(outcome.failed) << context << ": " << outcome.message;
    EXPECT_FALSE(arrivedDuringWriteBack) << context << " acted while the file was half written";
    EXPECT_TRUE(outcome.heldAfter) << context << " would act before the run has reported";
    EXPECT_EQ(arrived, 1) << context << " was not delivered once released";
    expectFileHolds(text, context);
  }
}

TEST_F(WriteBackFault, AFileChangedSinceItWasReadIsLeftToTheOtherWriter) {
  struct Row {
    const char* change;
    void (*make)(const std::string& file, const std::string& other);
  };
  const Row rows[] = {
      {"appended to",
       [](const std::string& file, const std::string&) {
         const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
         ASSERT_EQ(::write(fd, "more\n", 5), 5);
         ::close(fd);
       }},
      {"given a new time",
       [](const std::string& file, const std::string&) {
         const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       }},
      {"replaced by a rename",
       [](const std::string& file, const std::string& other) {
         writeFile(other, "the other program's file\n");
         ASSERT_EQ(rename(other.c_str(), file.c_str()), 0);
       }},
  };
  for (const Row& row : rows) {
    writeFile(path, original);
    ReadFile file;
    const std::string asRead(readTextFile(path, file));
    row.make(path, dir.file("other.txt"));
    const std::string theirs = readFile(path);
    SignalHold signals;
    std::string message;
    try {
      writeTextFile(path, pattern(20, 'x'), asRead, file, signals);
    } catch (const Failure& f) {
      message = f.message;
    }
    EXPECT_NE(message.find("was changed or replaced by another program during the run; it was left as that "
                           "program left it"),
              std::string::npos)
        << row.change << ": " << message;
    EXPECT_TRUE(readFile(path) == theirs) << row.change << ": the other program's change was lost";
  }
}

TEST_F(WriteBackFault, ASecondReadOfALockedFileFailsAtOnce) {
  ReadFile first;
  readTextFile(path, first);
  ReadFile second;
  std::string message;
  try {
    readTextFile(path, second);
  } catch (const Failure& f) {
    message = f.message;
  }
  EXPECT_EQ(message, "another run is rewriting '" + path +
                         "'; the file was not changed: let that run end, then run again");
}

TEST_F(WriteBackFault, AFileThatCannotBeOpenedIsLeftAlone) {
  // Root opens any file, so the refusal is injected.
  plan.kind = Call::open;
  plan.nth = 1;
  plan.error = EACCES;
  plan.armed = true;
  std::string message;
  try {
    ReadFile file;
    readTextFile(path, file);
  } catch (const Failure& f) {
    message = f.message;
  }
  plan.armed = false;
  EXPECT_NE(message.find("cannot read '" + path + "': Permission denied"), std::string::npos) << message;

  plan = FaultPlan{};
  plan.kind = Call::open;
  plan.nth = 1;
  plan.error = EACCES;
  const Outcome outcome = writeBack(path, pattern(20, 'n'));
  EXPECT_TRUE(outcome.failed);
  EXPECT_NE(outcome.message.find("Permission denied; the file was left as it was"), std::string::npos)
      << outcome.message;
  expectFileHolds(original, "refused open");
}

TEST_F(WriteBackFault, ReadingIgnoresAWrongReportedSize) {
  // A file that is to be mapped is read instead when it does not hold
  // exactly the size reported: a mapping of that size would show zeros, or
  // fault, past the real end, or miss bytes before it.
  for (const off_t size : {off_t{0}, off_t{1}, off_t{9999}, off_t{10001}, off_t{1} << 20}) {
    for (const ReadMode mode : {ReadMode::read, ReadMode::mapped}) {
      plan = FaultPlan{};
      plan.fakeSize = size;
      plan.armed = true;
      ReadFile file;
      const std::string text(readTextFile(path, file, Utf8Check::onRead, mode));
      plan.armed = false;
      EXPECT_TRUE(text == original) << "reported size " << size;
    }
  }
}

}  // namespace
}  // namespace sweep::testing
