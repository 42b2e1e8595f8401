// readTextFile and writeTextFile over POSIX file access.
//
// The write-back never truncates first. It reserves the room a longer text
// needs before a byte is overwritten, overwrites from offset 0, then cuts the
// file to the new length. Any failure on the way is undone from memory, since
// the run still holds the original bytes. That keeps the file the same file
// (no temporary file and rename) without ever leaving it half written, except
// for what no in-place write can survive: power loss or SIGKILL mid-write.
#include "common/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/failure.h"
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

// Holds the terminating signals for as long as it lives; pending ones are
// delivered when the old mask comes back.
struct HeldSignals {
  sigset_t old{};
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &old);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &old, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};

// Writes all of `bytes` at the current offset, continuing short writes and
// retrying interrupted ones. Returns 0 or the error number.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Writes the pieces one after another at the current offset.
int writePieces(int fd, std::span<const std::string_view> pieces) {
  constexpr std::size_t kBuffer = std::size_t{256} * 1024;
  std::string buffer;
  const auto flush = [&] {
    const int error = writeAll(fd, buffer);
    buffer.clear();
    return error;
  };
  for (const std::string_view piece : pieces) {
    if (buffer.size() + piece.size() > kBuffer) {
      if (int error = flush()) return error;
    }
    if (piece.size() >= kBuffer) {
      if (int error = writeAll(fd, piece)) return error;
      continue;
    }
    if (buffer.capacity() < kBuffer) buffer.reserve(kBuffer);
    buffer.append(piece);
  }
  return flush();
}

int truncateTo(int fd, std::size_t length) {
  while (::ftruncate(fd, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Makes room for `length` bytes before anything is overwritten, so that a
// full disk or a quota shows while the file still holds its old bytes. A file
// system without the call is written without the reservation.
int reserve(int fd, std::size_t length) {
  for (;;) {
    if (::fallocate(fd, 0, 0, static_cast<off_t>(length)) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP || errno == ENOSYS) return 0;
    return errno;
  }
}

// Puts the original bytes back over a failed write-back. True when the file
// holds exactly those bytes again.
bool restore(int fd, std::string_view original) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  return writeAll(fd, original) == 0 && truncateTo(fd, original.size()) == 0;
}

// The steps of the write-back after the open. Returns 0 or the error number
// of the first step that failed; `touched` tells whether the file may differ
// from its old bytes by then.
int overwrite(int fd, bool regular, std::size_t oldSize, std::span<const std::string_view> pieces,
              bool& touched) {
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  if (regular && size > oldSize) {
    touched = true;  // a failed reservation may still have grown the file
    if (int error = reserve(fd, size)) return error;
  }
  touched = true;
  if (int error = writePieces(fd, pieces)) return error;
  if (regular) return truncateTo(fd, size);
  return 0;
}

}  // namespace

TextBuffer readTextFile(const std::string& path, Utf8Check check) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) failFile(path, errno, "read", "");
  TextBuffer text;
  struct stat info {};
  std::size_t capacity = std::size_t{64} * 1024;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    capacity = static_cast<std::size_t>(info.st_size) + 1;  // +1 to see the end at once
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
    ::close(fd);
    throw;
  }
  ::close(fd);
  text.resize(size);
  const std::size_t bad = check == Utf8Check::onRead ? findInvalidUtf8(text) : size;
  if (bad != size) failInvalidText(path, text, bad);
  return text;
}

void failInvalidText(const std::string& path, std::string_view text, std::size_t bad) {
  const LineColumn place = lineColumnAt(text, bad);
  throw Failure(FailureKind::invalidText,
                path + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) +
                    ": the file is not valid UTF-8 (first bad byte at offset " + std::to_string(bad) +
                    "); the file was not changed: convert it to UTF-8 and run again\n" +
                    excerptAt(text, bad));
}

void writeTextFile(const std::string& path, std::string_view text, std::string_view original) {
  writeTextFile(path, std::span<const std::string_view>(&text, 1), original);
}

void writeTextFile(const std::string& path, std::span<const std::string_view> pieces,
                   std::string_view original) {
  const HeldSignals held;
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) failFile(path, errno, "write", "; the file was left as it was");

  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    failFile(path, error, "write", "; the file was left as it was");
  }
  const bool regular = S_ISREG(info.st_mode);
  bool touched = false;
  int error = overwrite(fd, regular, static_cast<std::size_t>(info.st_size), pieces, touched);
  if (error == 0) {
    if (::close(fd) == 0) return;
    error = errno;
    // The descriptor is gone, and the bytes may not have reached the file:
    // open it once more to put the original back.
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
  }
  bool restored = !touched;
  if (regular && touched && fd >= 0) restored = restore(fd, original);
  if (fd >= 0) ::close(fd);
  std::string message = "cannot write '" + path + "': " + std::strerror(error);
  if (restored) {
    message += "; the file was left as it was: make room or fix the cause and run again";
  } else if (!regular) {
    message += "; it is not a regular file, so part of the text may have reached it";
  } else {
    message += "; the file may be damaged: its original bytes could not be put back";
  }
  throw Failure(FailureKind::fileError, std::move(message));
}

}  // namespace sweep
