// The text file round trip: the whole file in, checked as UTF-8, and the
// whole text back out to the same file, in place.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/text_buffer.h"

namespace sweep {

// Who checks that a text is well-formed UTF-8: readTextFile, or a program's
// passes, slice by slice just ahead of their own scan, while the bytes are
// in the cache. Either way an invalid text fails before the write-back, with
// the same report.
enum class Utf8Check { onRead, byPasses };

// Reads the file at `path` to its real end (the size the file system reports
// is only a first guess, so pipes and special files are read whole) and checks
// that it is well-formed UTF-8 unless `check` leaves that to the passes.
// Raises a file error or an invalid-text failure; the bytes come back
// unchanged, in a buffer sized from that first guess.
TextBuffer readTextFile(const std::string& path, Utf8Check check = Utf8Check::onRead);

// Raises the invalid-text failure for `text`, read from `path`, whose first
// byte that breaks UTF-8 is at offset `bad`.
[[noreturn]] void failInvalidText(const std::string& path, std::string_view text, std::size_t bad);

// Writes `text` to the file at `path`, in place: the same file afterwards
// (same inode, a symbolic link followed and still a link, hard links see the
// new bytes, permission bits and owner kept); a new file gets 0666 less the
// umask. `original` is what the file held when it was read: when any step of
// the write-back fails, the file is given those bytes back, and the file
// error says whether that worked. Terminating signals (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) are held while the write-back runs and act right after it.
void writeTextFile(const std::string& path, std::string_view text, std::string_view original);

// The same for a text given as pieces, in order, that stand elsewhere (the
// stretches of the original that survive a program's cuts), so that the
// whole new text is never built in memory. Small pieces are gathered in a
// buffer that stays in the cache, long ones written from where they stand.
void writeTextFile(const std::string& path, std::span<const std::string_view> pieces,
                   std::string_view original);

}  // namespace sweep
