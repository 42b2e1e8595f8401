// The text file round trip: the whole file in, checked as UTF-8, and the
// whole text back out to the same file, in place.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <span>
#include <string>
#include <string_view>

#include "common/spare_pages.h"
#include "common/text_buffer.h"

namespace sweep {

// The file as a run read it. For a regular file the descriptor stays open
// until the run ends: it holds the run's exclusive lock on the file, so that
// a second run on the same file fails at once instead of tearing it, and the
// write-back checks against it that nobody else changed the file in the
// meantime and reads the file back through it after a restore.
struct ReadFile {
  int fd = -1;  // -1 once read, for a file that is not regular
  // What fstat said once the whole file was read.
  struct stat info {};

  ReadFile() = default;
  ~ReadFile();
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
};

// Holds every signal whose default action would end the process, from the
// moment the file is open for writing until the run has said what became of
// it, so that neither the file nor the report lines held in memory are lost
// halfway. Held signals act when it is released.
struct SignalHold {
  bool held = false;
  sigset_t old{};

  void hold();
  void release();
  // A write that failed with EFBIG or EPIPE raised SIGXFSZ or SIGPIPE against
  // the process itself; while held, it is dropped, since the failure is
  // reported as such.
  void dropSignalOf(int error) const;
  SignalHold() = default;
  ~SignalHold() { release(); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
};

// Who checks that a text is well-formed UTF-8: readTextFile, or a program's
// passes, slice by slice just ahead of their own scan, while the bytes are
// in the cache. Either way an invalid text fails before the write-back, with
// the same report.
enum class Utf8Check { onRead, byPasses };

// How a regular file's bytes come into memory: read into a buffer, or mapped
// (a program that builds its new text in a buffer of its own and writes it
// back with writeBuiltText asks for that; it spares the copy and the fresh
// memory the whole file would take). A file that cannot be mapped, an empty
// one and one that is no regular file are read either way.
enum class ReadMode { read, mapped };

// Reads the file at `path` to its real end (the size the file system reports
// is only a first guess, so pipes and special files are read whole) and checks
// that it is well-formed UTF-8 unless `check` leaves that to the passes.
// Before reading it takes a non-blocking exclusive lock through `file`, and
// fails at once when another run holds one. Raises a file error or an
// invalid-text failure; the bytes come back unchanged, in a buffer sized from
// that first guess.
TextBuffer readTextFile(const std::string& path, ReadFile& file, Utf8Check check = Utf8Check::onRead,
                        ReadMode mode = ReadMode::read);

// Writes all of `bytes` to `fd` at its current offset, continuing short
// writes and retrying interrupted ones. Returns 0 or the error number; a
// write that fails takes no byte. `taken`, when given, counts the bytes the
// system took.
int writeAll(int fd, std::string_view bytes, std::size_t* taken = nullptr);

// Raises the file error that says another program cut the file short while
// the run read it through its mapping, once the mapping lost a page: the
// text read from there on is zeros, so whatever the run found in it, or
// failed on, is not the file's. Returns when no page was lost.
void failIfCutWhileMapped(const std::string& path);

// Raises the invalid-text failure for `text`, read from `path`, whose first
// byte that breaks UTF-8 is at offset `bad`.
[[noreturn]] void failInvalidText(const std::string& path, std::string_view text, std::size_t bad);

// Writes `text` to the file at `path`, in place: the same file afterwards
// (same inode, a symbolic link followed and still a link, hard links see the
// new bytes, permission bits and owner kept). `original` and `file` are what
// readTextFile gave: when the file is no longer the one read (another
// program changed or replaced it), nothing is written; when any step of the
// write-back fails, the file is given the original bytes back, and the file
// error says whether it was untouched, put back and checked, or may be
// damaged. `signals` is held once the file is open for writing and stays held
// when this returns; the caller releases it once the run has reported.
void writeTextFile(const std::string& path, std::string_view text, std::string_view original,
                   const ReadFile& file, SignalHold& signals);

// The same for a text given as pieces, in order, that stand elsewhere (the
// stretches of the original that survive a program's cuts), so that the
// whole new text is never built in memory. Small pieces are gathered in a
// buffer that stays in the cache, long ones written from where they stand.
// The first pieces, when they stand in `original` where they are to be
// written (before a program's first cut), are not written again.
void writeTextFile(const std::string& path, std::span<const std::string_view> pieces,
                   std::string_view original, const ReadFile& file, SignalHold& signals);

// The same over the `original` that readTextFile gave, which may be the
// file itself, mapped: then the bytes the write-back overwrites, from the
// first piece that does not stand in place to the new text's end, are copied
// aside before the file is opened for writing, as the original a restore
// takes and as the source of the pieces that stood there; the bytes past a
// shorter text stay in the file until its last step, the cut to length,
// which comes after the close that flushes the writes (see closeThenCut).
// A mapping that lost pages because another program cut the file is a file
// changed during the run: nothing is written. The copies land in the pages
// of `spare` as far as it has them; what they leave of it is given back
// before the file is opened.
void writeCutText(const std::string& path, std::span<const std::string_view> pieces,
                  const TextBuffer& original, const ReadFile& file, SignalHold& signals,
                  SparePages spare = SparePages());

// The same for a text built in `text`, over the `original` that readTextFile
// gave, which may be the file itself, mapped: then each stretch the
// write-back overwrites shows the new bytes from then on, so its original
// bytes are first copied aside and, once the stretch is written, into
// `text` over it (those bytes are in the file now). `text` ends up holding
// the original as far as it reaches, which the restore takes; the
// original's bytes past a shorter text stay in the file until its last
// step, the cut to length, which comes after the close that flushes the
// writes (see closeThenCut). A mapping that lost pages because another
// program cut the file is a file changed during the run: nothing is written.
void writeBuiltText(const std::string& path, TextBuffer& text, const TextBuffer& original,
                    const ReadFile& file, SignalHold& signals);

}  // namespace sweep
