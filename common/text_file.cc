// readTextFile and writeTextFile over POSIX file access.
//
// The write-back never truncates first. It reserves the room a longer text
// needs before a byte is overwritten, overwrites from the first byte that
// changes (offset 0 unless the text begins with pieces of the original that
// stand in place), then cuts the file to the new length. Any failure on the way is undone from memory, since
// the run still holds the original bytes, and the undone file is read back to
// check it. That keeps the file the same file (no temporary file and rename)
// without ever leaving it half written, except for what no in-place write can
// survive: power loss or SIGKILL mid-write.
//
// A run locks the file (flock, exclusive, never waiting) from before it reads
// until it ends, so two runs cannot rewrite one file at once; and before it
// writes it checks that the file is still the one it read, so a change that
// another program made meanwhile is not overwritten.
//
// A file may be mapped instead of read. The write-back then overwrites the
// bytes the run reads its original from. A text built in a buffer goes in
// chunks, each one's original bytes copied aside first and kept, once it is
// written, in the new text's buffer over it; the restore takes them from
// there. A text of pieces that a program cut from the original has the bytes
// it overwrites copied aside before the file is opened for writing. The
// bytes past a shorter new text are not copied at all: the file is closed
// (which is where some file systems report a lost write) before it is cut,
// so that up to the cut they are still in the file.
#include "common/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/huge_pages.h"
#include "common/mapped_file.h"
#include "common/text_place.h"
#include "common/utf8.h"

namespace sweep {
namespace {

// `what` names the step that failed ("read", "write"), `after` says
// what became of the file.
[[noreturn]] void failFile(const std::string& path, int error, std::string_view what,
                           std::string_view after) {
  std::string message = "cannot ";
  message += what;
  message += " '" + path + "': " + std::strerror(error);
  message += after;
  throw Failure(FailureKind::fileError, std::move(message));
}

// What a user can do about a failed write-back.
std::string adviceFor(int error) {
  if (error == EFBIG) return ": raise the file size limit (ulimit -f) and run again";
  return ": make room or fix the cause and run again";
}

std::string untouched(int error) {
  return "; the file was left as it was (nothing was written to it)" + adviceFor(error);
}

// The one open of the round trip, retried when a signal interrupts it.
int openRetrying(const std::string& path, int flags) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Size, modification and change time: what any write by anyone moves.
bool sameContentStamp(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Opens the file for reading and takes the run's lock on it.
int openLocked(const std::string& path, ReadFile& file) {
  const int fd = openRetrying(path, O_RDONLY);
  if (fd < 0) failFile(path, errno, "read", "");
  if (file.fd >= 0) ::close(file.fd);
  file.fd = fd;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      throw Failure(FailureKind::fileError,
                    "another run is rewriting '" + path +
                        "'; the file was not changed: let that run end, then run again");
    }
    break;  // a file system without locks is read and written unlocked
  }
  if (::fstat(fd, &file.info) != 0) failFile(path, errno, "read", "");
  return fd;
}

// A regular file must not change while it is read, or the text would hold
// part of someone else's change. (A pipe's times move as it is fed.)
void recordAfterRead(const std::string& path, ReadFile& file) {
  struct stat after {};
  if (::fstat(file.fd, &after) != 0) failFile(path, errno, "read", "");
  if (S_ISREG(after.st_mode) && !sameContentStamp(file.info, after)) {
    throw Failure(FailureKind::fileError, "'" + path +
                                              "' changed while it was being read, so another program is "
                                              "writing it; the file was not changed: run again once that "
                                              "program is done");
  }
  file.info = after;
  // Only a regular file is kept open: the read end of a FIFO, held, would
  // be the reader that the write-back's text goes to, and nobody else's.
  if (!S_ISREG(after.st_mode)) ::close(std::exchange(file.fd, -1));
}

// What the write-back has done to the file so far. It writes from `from`
// on: the bytes before it stand in the file as the new text has them.
struct Progress {
  bool touched = false;     // a call that may have changed the file was made
  std::size_t from = 0;     // the first offset written to
  std::size_t written = 0;  // the offset the next write goes to
  std::size_t reached = 0;  // the bytes from `from` up to here may differ from the original
};

// writeAll, with what the system took counted in `progress`.
int writeCounted(int fd, std::string_view bytes, Progress& progress) {
  std::size_t taken = 0;
  const int error = writeAll(fd, bytes, &taken);
  if (taken > 0) {
    progress.touched = true;
    progress.written += taken;
    progress.reached = std::max(progress.reached, progress.written);
  }
  return error;
}

// The size of the buffer that gathers small pieces.
constexpr std::size_t kBuffer = std::size_t{256} * 1024;

// Writes pieces one after another at the current offset of `fd`. Pieces
// shorter than kBuffer are copied into `buffer`, which has room for that
// many bytes; longer ones are written from where they stand, by the system,
// and never read here.
struct Gather {
  int fd;
  std::string& buffer;
  Progress& progress;

  // Returns 0 or the error number.
  int add(std::string_view piece) {
    if (buffer.size() + piece.size() > kBuffer) {
      if (int error = flush()) return error;
    }
    if (piece.size() >= kBuffer) return writeCounted(fd, piece, progress);
    buffer.append(piece);
    return 0;
  }
  int flush() {
    const int error = writeCounted(fd, buffer, progress);
    buffer.clear();
    return error;
  }
};

// Writes the pieces, but for their first `skip` bytes, through `gather`.
int writePieces(std::span<const std::string_view> pieces, std::size_t skip, Gather gather) {
  for (std::string_view piece : pieces) {
    if (skip >= piece.size()) {
      skip -= piece.size();
      continue;
    }
    piece.remove_prefix(std::exchange(skip, 0));
    if (int error = gather.add(piece)) return error;
  }
  return gather.flush();
}

int truncateTo(int fd, std::size_t length) {
  while (::ftruncate(fd, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Makes room for `length` bytes before anything is overwritten, so that a
// full disk, a quota or a file size limit shows while the file still holds
// its old bytes. A file system without the call is written without the
// reservation.
int reserve(int fd, std::size_t length, Progress& progress) {
  for (;;) {
    if (::fallocate(fd, 0, 0, static_cast<off_t>(length)) == 0) {
      progress.touched = true;
      return 0;
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EOPNOTSUPP || error == ENOSYS) return 0;
    progress.touched = true;  // a failed reservation may still have grown the file
    return error;
  }
}

std::size_t totalSize(std::span<const std::string_view> pieces) {
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  return size;
}

// Where the write-back of `pieces` over a regular file that held `original`
// begins. A program that only cuts hands back pieces of its input, and
// those before its first cut stand in the file where they are to be
// written: they are not written again (on a file whose first cut comes
// late, most of it). A text that changes nothing still has its last byte
// written, since the file is rewritten on every run (its modification time
// says so); one that ends before the original's end is cut to its length,
// which the file's times show as well.
std::size_t firstToWrite(std::span<const std::string_view> pieces, std::string_view original) {
  std::size_t at = 0;
  for (const std::string_view piece : pieces) {
    if (piece.empty()) continue;
    if (piece.size() > original.size() - at || piece.data() != original.data() + at) return at;
    at += piece.size();
  }
  return at == original.size() && at > 0 ? at - 1 : at;
}

// Moves the write offset of `fd` to `from`, where the write-back begins.
int seekTo(int fd, std::size_t from, Progress& progress) {
  if (from > 0 && ::lseek(fd, static_cast<off_t>(from), SEEK_SET) != static_cast<off_t>(from)) return errno;
  progress.from = progress.written = progress.reached = from;
  return 0;
}

// The steps of the write-back after the open. Returns 0 or the error number
// of the first step that failed.
int overwrite(int fd, bool regular, std::size_t oldSize, std::string_view original,
              std::span<const std::string_view> pieces, std::string& buffer, Progress& progress) {
  const std::size_t size = totalSize(pieces);
  if (regular && size > oldSize) {
    if (int error = reserve(fd, size, progress)) return error;
  }
  // A pipe takes the whole text.
  const std::size_t from = regular ? firstToWrite(pieces, original) : 0;
  if (int error = seekTo(fd, from, progress)) return error;
  if (int error = writePieces(pieces, from, {fd, buffer, progress})) return error;
  if (!regular) return 0;
  // From here on, bytes past the new length may be gone.
  progress.touched = true;
  progress.reached = std::max(progress.reached, original.size());
  return truncateTo(fd, size);
}

// The original bytes a restore can put back, of the `size` the file had:
// those from offset `heldFrom` on (`held`), in memory. The bytes past them
// were never overwritten, nor cut off (see closeThenCut), and none before
// `heldFrom` was written. A write-back from memory holds them all; one from
// a mapping keeps those it overwrites.
struct Kept {
  std::string_view held;
  std::size_t size;
  std::size_t heldFrom = 0;
  // Set once the file was cut to a shorter new length with the bytes past
  // it kept nowhere: then nothing can put the original back.
  bool tailCut = false;
};

// Puts the original's bytes from `from` up to `reached` back, as far as
// they are held, and cuts the file to the original's length. Returns 0 or
// the error number.
int restore(int fd, Kept original, std::size_t from, std::size_t reached) {
  const std::size_t begin = std::max(from, original.heldFrom);
  const std::size_t end = std::min({reached, original.size, original.heldFrom + original.held.size()});
  Progress ignored;
  if (begin < end) {
    if (::lseek(fd, static_cast<off_t>(begin), SEEK_SET) != static_cast<off_t>(begin)) return errno;
    if (int error = writeCounted(fd, original.held.substr(begin - original.heldFrom, end - begin), ignored))
      return error;
  }
  return truncateTo(fd, original.size);
}

// True when `bytes`, read from offset `at` of the file, agree with the
// `known` bytes that stand at offset `from` of the original.
bool agree(std::string_view bytes, std::size_t at, std::string_view known, std::size_t from) {
  const std::size_t begin = std::max(at, from);
  const std::size_t end = std::min(at + bytes.size(), from + known.size());
  return begin >= end ||
         std::memcmp(bytes.data() + (begin - at), known.data() + (begin - from), end - begin) == 0;
}

// True when the file read through `fd` holds exactly the original: its
// length, and the bytes of it held in memory.
bool holdsExactly(int fd, Kept original) {
  std::array<char, std::size_t{64} * 1024> buffer{};
  std::size_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return at == original.size;
    const auto got = static_cast<std::size_t>(n);
    if (got > original.size - at) return false;
    const std::string_view bytes(buffer.data(), got);
    if (!agree(bytes, at, original.held, original.heldFrom)) return false;
    at += got;
  }
}

// What a failed write-back of a regular file left.
struct PutBack {
  enum class Outcome { untouched, restored, damaged };
  Outcome outcome = Outcome::untouched;
  std::string_view why;  // for a damaged file, when no error number says it
  int error = 0;         // for a damaged file: the call that failed
};

// After a failed write-back of a regular file: gives the file its original
// bytes back when anything was written and checks them. `fd` is the write
// descriptor, or -1 once it is gone. Allocates nothing, so that running out
// of memory cannot come between a torn file and its repair.
PutBack putBack(const std::string& path, int fd, Kept original, const ReadFile& file,
                const Progress& progress, const SignalHold& signals) {
  if (!progress.touched) {
    if (fd >= 0) ::close(fd);
    return {};
  }
  if (original.tailCut) {
    if (fd >= 0) ::close(fd);
    return {.outcome = PutBack::Outcome::damaged,
            .why = "its bytes past this run's shorter text were already cut off",
            .error = 0};
  }
  if (fd < 0) {
    // The path is opened anew: it must still name the file that was read.
    fd = openRetrying(path, O_WRONLY);
    struct stat now {};
    if (fd >= 0 && (::fstat(fd, &now) != 0 || !sameFile(now, file.info))) {
      ::close(fd);
      return {.outcome = PutBack::Outcome::damaged, .why = "the path names another file now", .error = 0};
    }
  }
  int failed = fd < 0 ? errno : restore(fd, original, progress.from, progress.reached);
  if (fd >= 0 && ::close(fd) != 0 && failed == 0) failed = errno;
  signals.dropSignalOf(failed);
  if (failed == 0 && holdsExactly(file.fd, original))
    return {.outcome = PutBack::Outcome::restored, .why = "", .error = 0};
  return {.outcome = PutBack::Outcome::damaged,
          .why = failed != 0 ? "" : "they read back different",
          .error = failed};
}

std::string describe(const PutBack& done, int error, std::size_t originalSize) {
  switch (done.outcome) {
    case PutBack::Outcome::untouched:
      return untouched(error);
    case PutBack::Outcome::restored:
      return "; the file was left as it was (its original bytes were put back and read back intact)" +
             adviceFor(error);
    case PutBack::Outcome::damaged:
      break;
  }
  return "; the file may be damaged: it should hold the " + std::to_string(originalSize) +
         " bytes it had when read, and they could not be put back (" +
         (done.error != 0 ? std::string(std::strerror(done.error)) : std::string(done.why)) +
         "): restore it from a copy";
}

}  // namespace

int writeAll(int fd, std::string_view bytes, std::size_t* taken) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    if (taken != nullptr) *taken += static_cast<std::size_t>(n);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

ReadFile::~ReadFile() {
  if (fd >= 0) ::close(fd);
}

void SignalHold::hold() {
  if (held) return;
  sigset_t ending;
  sigfillset(&ending);
  // Signals that stop, continue or are ignored by default end nothing.
  for (const int s : {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU}) sigdelset(&ending, s);
  sigprocmask(SIG_BLOCK, &ending, &old);
  held = true;
}

void SignalHold::release() {
  if (!held) return;
  held = false;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void SignalHold::dropSignalOf(int error) const {
  const int signal = error == EFBIG ? SIGXFSZ : error == EPIPE ? SIGPIPE : 0;
  if (!held || signal == 0) return;
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  const timespec now{};
  sigtimedwait(&one, nullptr, &now);
}

namespace {

// The regular file open as `file`, mapped, when it can be and when it holds
// exactly the size fstat gave (which a few special file systems report
// wrongly): an empty text otherwise, and the caller reads the file.
TextBuffer mapWhole(const std::string& path, ReadFile& file) {
  if (!S_ISREG(file.info.st_mode) || file.info.st_size <= 0) return {};
  const auto size = static_cast<std::size_t>(file.info.st_size);
  char probe[1];
  if (::pread(file.fd, probe, 1, file.info.st_size - 1) != 1 ||
      ::pread(file.fd, probe, 1, file.info.st_size) != 0)
    return {};
  const char* const data = mapFileReadOnly(file.fd, size);
  if (data == nullptr) return {};
  TextBuffer text = TextBuffer::ofMappedFile(data, size);
  recordAfterRead(path, file);
  return text;
}

}  // namespace

TextBuffer readTextFile(const std::string& path, ReadFile& file, Utf8Check check, ReadMode mode) {
  const int fd = openLocked(path, file);
  if (mode == ReadMode::mapped) {
    TextBuffer mapped = mapWhole(path, file);
    if (mapped.size() > 0) {
      const std::size_t bad = check == Utf8Check::onRead ? findInvalidUtf8(mapped) : mapped.size();
      if (bad != mapped.size()) failInvalidText(path, mapped, bad);
      return mapped;
    }
  }
  TextBuffer text;
  std::size_t capacity = std::size_t{64} * 1024;
  if (S_ISREG(file.info.st_mode) && file.info.st_size > 0) {
    capacity = static_cast<std::size_t>(file.info.st_size) + 1;  // +1 to see the end at once
  }
  std::size_t size = 0;
  try {
    text = TextBuffer(capacity);
    for (;;) {
      if (size == text.capacity()) text.reserve(size * 2);
      const ssize_t n = ::read(fd, text.data() + size, text.capacity() - size);
      if (n < 0) {
        if (errno == EINTR) continue;
        failFile(path, errno, "read", "");
      }
      if (n == 0) break;
      size += static_cast<std::size_t>(n);
    }
  } catch (...) {
    ::close(std::exchange(file.fd, -1));
    throw;
  }
  recordAfterRead(path, file);
  text.resize(size);
  const std::size_t bad = check == Utf8Check::onRead ? findInvalidUtf8(text) : size;
  if (bad != size) failInvalidText(path, text, bad);
  return text;
}

void failIfCutWhileMapped(const std::string& path) {
  if (!mappedFileLostPages()) return;
  throw Failure(FailureKind::fileError,
                "'" + path +
                    "' was cut short by another program while it was being read; it was left as that "
                    "program left it, and this run's result was not written: run again on the new content");
}

void failInvalidText(const std::string& path, std::string_view text, std::size_t bad) {
  // Zeros where a page was cut off can break a character that was whole.
  failIfCutWhileMapped(path);
  const LineColumn place = lineColumnAt(text, bad);
  throw Failure(FailureKind::invalidText,
                path + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) +
                    ": the file is not valid UTF-8 (first bad byte at offset " + std::to_string(bad) +
                    "); the file was not changed: convert it to UTF-8 and run again\n" +
                    excerptAt(text, bad));
}

void writeTextFile(const std::string& path, std::string_view text, std::string_view original,
                   const ReadFile& file, SignalHold& signals) {
  writeTextFile(path, std::span<const std::string_view>(&text, 1), original, file, signals);
}

namespace {

// The file open for the write-back, checked to be the one that was read.
struct WriteTarget {
  int fd;
  bool regular;
  std::size_t oldSize;
};

// Opens the path for writing and checks that it still names the file read,
// as it was read; holds the signals over a regular file.
WriteTarget openForWriteBack(const std::string& path, const ReadFile& file, SignalHold& signals) {
  const int fd = openRetrying(path, O_WRONLY);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) {
      throw Failure(FailureKind::fileError, "cannot write '" + path +
                                                "': another program removed or moved it during the run; "
                                                "nothing was written: run again on the file where it is now");
    }
    failFile(path, error, "write", untouched(error));
  }
  struct stat now {};
  struct stat asRead {};
  if (::fstat(fd, &now) != 0 || (S_ISREG(now.st_mode) && ::fstat(file.fd, &asRead) != 0)) {
    const int error = errno;
    ::close(fd);
    failFile(path, error, "write", untouched(error));
  }
  const bool regular = S_ISREG(now.st_mode);
  if (!sameFile(now, file.info) || (regular && !sameContentStamp(asRead, file.info))) {
    ::close(fd);
    throw Failure(FailureKind::fileError,
                  "'" + path +
                      "' was changed or replaced by another program during the run; it was left as that "
                      "program left it, and this run's result was not written: run again on the new content");
  }
  // Signals are held only over a regular file, which a signal could leave
  // half written and which can be put back. The open of a FIFO waits for a
  // reader, and its writes for the reader to read: both must stay
  // interruptible, and what reached a pipe cannot be taken back anyway.
  if (regular) signals.hold();
  return {fd, regular, static_cast<std::size_t>(now.st_size)};
}

// Ends the write-back whose steps returned `error`: closes the file, and
// when anything failed puts the original back and raises the file error.
void finishWriteBack(const std::string& path, WriteTarget target, int error, Progress& progress,
                     Kept original, const ReadFile& file, SignalHold& signals) {
  int fd = target.fd;
  if (error == 0) {
    if (::close(fd) == 0) return;
    // The descriptor is gone, and the bytes may not have reached the file.
    error = errno;
    fd = -1;
    progress.touched = true;
    progress.reached = std::max(progress.reached, original.size);
  }
  signals.dropSignalOf(error);
  if (target.regular) {
    // The file is put back first: the message takes memory, which may be
    // what ran out.
    const PutBack done = putBack(path, fd, original, file, progress, signals);
    throw Failure(FailureKind::fileError, "cannot write '" + path + "': " + std::strerror(error) +
                                              describe(done, error, original.size));
  }
  if (fd >= 0) ::close(fd);
  throw Failure(FailureKind::fileError,
                "cannot write '" + path + "': " + std::strerror(error) +
                    (progress.touched ? "; it is not a regular file, so part of the text may have reached it"
                                      : untouched(error)));
}

// Reads the `n` bytes at offset `at` of the file open as `fd` into `to`.
// Returns 0, the error number, or -1 when the file ends before them.
int readAt(int fd, char* to, std::size_t n, std::size_t at) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, to, n, static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return -1;
    const auto taken = static_cast<std::size_t>(got);
    to += taken;
    at += taken;
    n -= taken;
  }
  return 0;
}

// The writes of the write-back of `text` (`size` bytes) over a file that
// `mapped` shows; the cut to length is closeThenCut's. Each chunk's
// original bytes are read through `readFd` into `scratch` (kBuffer bytes)
// before the chunk is written and go into `text` over it right after,
// whether or not the write took it all. They are read, not copied from the
// mapping: signals are held now, so a page that another program cut from
// the file would end the run by SIGBUS in the middle of its writes. A read
// that fails stops the write-back before the chunk is touched, with all it
// overwrote kept; one that finds the file ending early (another program cut
// it meanwhile, so neither its original nor this run's earlier chunks are
// all there) stops it with `cutMeanwhile` set. `kept` says which of the
// original's bytes `text` holds. The mapping's pages stay mapped until the
// run ends: giving each chunk's back as it goes cost a call per chunk and
// lowered no peak, which the scan reached before. Returns 0 or the error
// number of the step that failed.
int overwriteFromMapping(int fd, int readFd, std::size_t oldSize, char* text, std::size_t size,
                         std::string_view mapped, char* scratch, Progress& progress, Kept& kept,
                         bool& cutMeanwhile) {
  if (size > oldSize) {
    if (int error = reserve(fd, size, progress)) return error;
  }
  for (std::size_t at = 0; at < size;) {
    const std::size_t chunk = std::min(kBuffer, size - at);
    const std::size_t saved = at < mapped.size() ? std::min(chunk, mapped.size() - at) : 0;
    if (saved > 0) {
      const int failed = readAt(readFd, scratch, saved, at);
      cutMeanwhile = failed < 0;
      if (failed != 0) return cutMeanwhile ? 0 : failed;
    }
    const int error = writeCounted(fd, std::string_view(text + at, chunk), progress);
    if (saved > 0) {
      std::memcpy(text + at, scratch, saved);
      kept.held = std::string_view(text, at + saved);
    }
    if (error != 0) return error;
    at += chunk;
  }
  return 0;
}

// True when the file open as `fd` is `size` bytes long; false also when
// fstat cannot say.
bool hasLength(int fd, std::size_t size) {
  struct stat now {};
  return ::fstat(fd, &now) == 0 && static_cast<std::size_t>(now.st_size) == size;
}

// Cuts the file written through `target` to `size`, shorter than the
// original's `originalSize`, once its writes are known to have reached it:
// the descriptor that wrote them is closed first, through a duplicate that
// stays open, since a file system may report a lost write only at the close.
// Until the cut the original's bytes past `size` are still in the file, so
// they are never copied into memory for a restore (on a dump that shrinks,
// most of the file), and a failed close is undone like a failed write. The
// duplicate wrote nothing and is closed by finishWriteBack; after the cut no
// restore is possible, which `kept` then says. The write-back wrote only
// before `size`, so the file is still as long as the original: one that is
// not was cut or grown by another program meanwhile, which `cutMeanwhile`
// then says, and it is neither cut nor put back (see failCutWhileWritten).
// Returns 0 or the error number.
int closeThenCut(WriteTarget& target, std::size_t size, std::size_t originalSize, Progress& progress,
                 Kept& kept, bool& cutMeanwhile) {
  // Out of descriptors, the file is cut through the one that wrote, and a
  // close that fails after it finds no restore.
  const int duplicate = ::fcntl(target.fd, F_DUPFD_CLOEXEC, 0);
  if (duplicate >= 0) {
    const bool closed = ::close(target.fd) == 0;
    const int closeError = errno;
    target.fd = duplicate;
    if (!closed) return closeError;
  }
  struct stat before {};
  if (::fstat(target.fd, &before) != 0) return errno;
  if (static_cast<std::size_t>(before.st_size) != originalSize) {
    cutMeanwhile = true;
    return 0;
  }
  progress.touched = true;
  if (const int error = truncateTo(target.fd, size)) {
    // A cut that failed may still have shortened the file.
    kept.tailCut = !hasLength(target.fd, originalSize);
    return error;
  }
  kept.tailCut = true;
  return 0;
}

// Raised when another program cut the file while this run wrote it back
// over its mapping. No restore: the bytes the other program cut are known to
// nobody, and putting back the rest would only mix the two once more. A run
// that met the cut before it changed a byte left the file to that program.
[[noreturn]] void failCutWhileWritten(const std::string& path, int fd, const Progress& progress) {
  ::close(fd);
  if (!progress.touched) {
    throw Failure(
        FailureKind::fileError,
        "'" + path +
            "' was cut short by another program while this run wrote it back; nothing was "
            "written to it; it was left as that program left it: run again once that program is done");
  }
  throw Failure(FailureKind::fileError,
                "'" + path +
                    "' was cut short by another program while this run wrote it back; the file may be "
                    "damaged: it holds part of this run's result and what that program left: restore it "
                    "from a copy and run again once that program is done");
}

// The write-back of a text given as pieces over the file that `mapped`
// shows, made ready before the file is opened for writing. A program that
// cuts hands back pieces of its input in order, so each goes to an offset at
// or before where it stands, and only the bytes from the first one that
// moves (`from`) up to the new text's end are overwritten: those are copied
// aside first (`keep`), as the original a restore puts back and as the
// source of the pieces that stand there. The bytes past the new end stay in
// the file until its last step, the cut to length (see closeThenCut), and so
// do those before `from`; a piece there of kBuffer bytes or more is written
// from the mapping by the system, which fails with EFAULT on a page that
// another program cut from the file where a read here would end the run
// by SIGBUS (signals are held by then, so the guard cannot take it). The
// shorter ones are copied once more (`loose`), to be gathered as they go
// out. Pieces that stand elsewhere in memory are written from there.
// Either copy is at most the part of the new text that it holds: together
// never more than the file, nor than twice the new text. Both land in the
// pages of `spare` (a program's dead tables) before fresh ones.
struct OverMapping {
  std::span<const std::string_view> pieces;
  std::string_view mapped;
  std::size_t size;  // of the new text
  std::size_t from;
  std::size_t keepEnd;  // the offset the overwritten bytes end at
  TextBuffer keep;      // the original's bytes from `from` up to keepEnd
  TextBuffer loose;

  OverMapping(std::span<const std::string_view> text, std::string_view file, SparePages& spare)
      : pieces(text),
        mapped(file),
        size(totalSize(text)),
        from(firstToWrite(text, file)),
        keepEnd(std::max(from, std::min(size, file.size()))),
        keep(keepEnd - from, spare) {
    copyIntoFreshPages(keep.data(), mapped.data() + from, keepEnd - from);
    keep.resize(keepEnd - from);
    std::size_t looseSize = 0;
    forEachStretch([&](std::string_view stretch, Where where) {
      if (where == Where::loose) looseSize += stretch.size();
      return true;
    });
    loose = TextBuffer(looseSize, spare);
    forEachStretch([&](std::string_view stretch, Where where) {
      if (where == Where::loose) {
        std::memcpy(loose.data() + loose.size(), stretch.data(), stretch.size());
        loose.resize(loose.size() + stretch.size());
      }
      return true;
    });
  }

  // Calls `write` with the new text from `from` on, stretch by stretch, each
  // where it is written from, until it returns an error number. Returns 0
  // or that error number.
  template <class Write>
  int writeOut(Write&& write) const {
    std::size_t looseAt = 0;
    int error = 0;
    forEachStretch([&](std::string_view stretch, Where where) {
      if (where == Where::keep) {
        const auto offset = static_cast<std::size_t>(stretch.data() - mapped.data());
        stretch = std::string_view(keep.data() + (offset - from), stretch.size());
      } else if (where == Where::loose) {
        stretch = std::string_view(loose.data() + looseAt, stretch.size());
        looseAt += stretch.size();
      }
      error = write(stretch);
      return error == 0;
    });
    return error;
  }

 private:
  // Where a stretch of the new text is written from: the bytes copied
  // aside, the short pieces copied, the mapping, or memory elsewhere.
  enum class Where { keep, loose, mapping, elsewhere };

  // Calls `take` with each stretch of the new text from `from` on, each
  // within one of: the overwritten bytes, the other bytes of the mapping,
  // memory elsewhere; while it returns true.
  template <class Take>
  void forEachStretch(Take&& take) const {
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped.data());
    const auto end = begin + mapped.size();
    std::size_t at = 0;
    for (const std::string_view piece : pieces) {
      std::string_view rest = piece;
      if (at + rest.size() <= from) {
        at += rest.size();
        continue;
      }
      if (at < from) rest.remove_prefix(from - at);
      at += piece.size();
      if (rest.empty()) continue;
      const auto p = reinterpret_cast<std::uintptr_t>(rest.data());
      if (p < begin || p >= end || rest.size() > end - p) {
        if (!take(rest, Where::elsewhere)) return;
        continue;
      }
      for (std::size_t offset = p - begin; !rest.empty();) {
        const bool overwritten = offset >= from && offset < keepEnd;
        const std::size_t limit = offset < from ? from : overwritten ? keepEnd : mapped.size();
        const std::string_view stretch = rest.substr(0, limit - offset);
        const Where where = overwritten                ? Where::keep
                            : stretch.size() < kBuffer ? Where::loose
                                                       : Where::mapping;
        if (!take(stretch, where)) return;
        rest.remove_prefix(stretch.size());
        offset += stretch.size();
      }
    }
  }
};

}  // namespace

namespace {

// The empty buffer that gathers small pieces, with room for kBuffer bytes
// whose pages are already the process's: memory that is only reserved would
// be taken at the first write, with signals held, where a memory limit could
// end the run by the kernel's hand halfway through.
std::string takenBuffer() {
  std::string buffer(kBuffer, '\0');
  buffer.clear();
  return buffer;
}

}  // namespace

void writeTextFile(const std::string& path, std::span<const std::string_view> pieces,
                   std::string_view original, const ReadFile& file, SignalHold& signals) {
  // Taken before the open, so that running out of memory cannot stop the
  // write-back halfway.
  std::string buffer = takenBuffer();
  const WriteTarget target = openForWriteBack(path, file, signals);
  Progress progress;
  const int error = overwrite(target.fd, target.regular, target.oldSize, original, pieces, buffer, progress);
  finishWriteBack(path, target, error, progress, {original, original.size()}, file, signals);
}

void writeBuiltText(const std::string& path, TextBuffer& text, const TextBuffer& original,
                    const ReadFile& file, SignalHold& signals) {
  if (!original.isMappedFile()) {
    writeTextFile(path, text.view(), original.view(), file, signals);
    return;
  }
  failIfCutWhileMapped(path);
  // Taken before the open, as above. The original bytes of each chunk go
  // into `text` where the chunk stood, so it needs no more room.
  std::string scratch(kBuffer, '\0');
  WriteTarget target = openForWriteBack(path, file, signals);
  Progress progress;
  Kept kept{{}, original.size()};
  bool cutMeanwhile = false;
  int error = overwriteFromMapping(target.fd, file.fd, target.oldSize, text.data(), text.size(),
                                   original.view(), scratch.data(), progress, kept, cutMeanwhile);
  if (!cutMeanwhile && error == 0 && text.size() < original.size())
    error = closeThenCut(target, text.size(), original.size(), progress, kept, cutMeanwhile);
  if (cutMeanwhile) failCutWhileWritten(path, target.fd, progress);
  finishWriteBack(path, target, error, progress, kept, file, signals);
}

void writeCutText(const std::string& path, std::span<const std::string_view> pieces,
                  const TextBuffer& original, const ReadFile& file, SignalHold& signals, SparePages spare) {
  if (!original.isMappedFile()) {
    spare.release();
    writeTextFile(path, pieces, original.view(), file, signals);
    return;
  }
  failIfCutWhileMapped(path);
  // Taken before the open, as above; the copies read the mapping, whose
  // guard still takes a page lost meanwhile.
  std::string buffer = takenBuffer();
  const OverMapping plan(pieces, original.view(), spare);
  spare.release();
  failIfCutWhileMapped(path);
  WriteTarget target = openForWriteBack(path, file, signals);
  Progress progress;
  Kept kept{plan.keep.view(), original.size(), plan.from};
  bool cutMeanwhile = false;
  int error = plan.size > target.oldSize ? reserve(target.fd, plan.size, progress) : 0;
  if (error == 0) error = seekTo(target.fd, plan.from, progress);
  if (error == 0) {
    Gather gather{target.fd, buffer, progress};
    error = plan.writeOut([&](std::string_view stretch) { return gather.add(stretch); });
    if (error == 0) error = gather.flush();
  }
  // A write fails to read its bytes from the mapping when a page of it
  // went missing from the file, which another program then cut short of
  // the original's length. A page that could not be read for another reason
  // (an I/O error on the disk) leaves the file as long as it was, and the
  // write-back is undone as after any failed write.
  cutMeanwhile = error == EFAULT && !hasLength(target.fd, original.size());
  if (!cutMeanwhile && error == 0 && plan.size < original.size())
    error = closeThenCut(target, plan.size, original.size(), progress, kept, cutMeanwhile);
  if (cutMeanwhile) failCutWhileWritten(path, target.fd, progress);
  finishWriteBack(path, target, error, progress, kept, file, signals);
}

}  // namespace sweep
