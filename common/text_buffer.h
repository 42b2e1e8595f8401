// TextBuffer: the bytes of a whole file, or of a program's new text, in one
// buffer that is never filled with zeros before it is written. A large one
// comes in whole pages (huge ones unless asked otherwise) straight from the
// system and grows by remapping its pages, never by copying them, so each
// byte of it is touched once: by the read() or the pass that fills it. A
// file's bytes may also be the file itself, mapped read-only.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "common/huge_pages.h"
#include "common/spare_pages.h"

namespace sweep {

struct TextBuffer {
  TextBuffer() = default;
  // Room for `capacity` bytes, none of them set. Raises std::bad_alloc.
  explicit TextBuffer(std::size_t capacity, Pages pages = Pages::huge);
  // The same, in pages taken from `spare` as far as it has them (from
  // kFromSpare bytes on), fresh ones of `pages` for the rest.
  TextBuffer(std::size_t capacity, SparePages& spare, Pages pages = Pages::huge);
  static constexpr std::size_t kFromSpare = std::size_t{64} * 1024;
  ~TextBuffer();
  TextBuffer(TextBuffer&& other) noexcept
      : bytes(std::exchange(other.bytes, nullptr)),
        length(std::exchange(other.length, 0)),
        room(std::exchange(other.room, 0)),
        origin(std::exchange(other.origin, Origin::heap)),
        pageSize(other.pageSize) {}
  TextBuffer& operator=(TextBuffer&& other) noexcept {
    std::swap(bytes, other.bytes);
    std::swap(length, other.length);
    std::swap(room, other.room);
    std::swap(origin, other.origin);
    std::swap(pageSize, other.pageSize);
    return *this;
  }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // The `size` bytes of a file that mapFileReadOnly mapped at `data`: read
  // only, and they show whatever is written to the file from then on.
  static TextBuffer ofMappedFile(const char* data, std::size_t size);
  bool isMappedFile() const { return origin == Origin::file; }

  char* data() { return bytes; }
  const char* data() const { return bytes; }
  std::size_t size() const { return length; }
  std::size_t capacity() const { return room; }
  std::string_view view() const { return {bytes, length}; }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor): a text

  // The first `n` bytes count as the text; n <= capacity(). Bytes that were
  // never written are not set.
  void resize(std::size_t n) { length = n; }
  // Room for at least `capacity` bytes, keeping every byte of the room
  // before (so a read may fill it before the size is set). Raises
  // std::bad_alloc. A mapped file becomes a copy in memory.
  void reserve(std::size_t capacity);

 private:
  enum class Origin { heap, pages, file };  // malloc, mmap of memory, a mapped file
  char* bytes = nullptr;
  std::size_t length = 0;
  std::size_t room = 0;
  Origin origin = Origin::heap;
  Pages pageSize = Pages::huge;
};

}  // namespace sweep
