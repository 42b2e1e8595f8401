// TextBuffer: the bytes of a whole file, or of a program's new text, in one
// buffer that is never filled with zeros before it is written. A large one
// comes in whole pages (huge ones unless asked otherwise) straight from the
// system and grows by remapping its pages, never by copying them, so each
// byte of it is touched once: by the read() or the pass that fills it.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "common/huge_pages.h"

namespace sweep {

struct TextBuffer {
  TextBuffer() = default;
  // Room for `capacity` bytes, none of them set. Raises std::bad_alloc.
  explicit TextBuffer(std::size_t capacity, Pages pages = Pages::huge);
  ~TextBuffer();
  TextBuffer(TextBuffer&& other) noexcept
      : bytes(std::exchange(other.bytes, nullptr)),
        length(std::exchange(other.length, 0)),
        room(std::exchange(other.room, 0)),
        mapped(std::exchange(other.mapped, false)),
        pageSize(other.pageSize) {}
  TextBuffer& operator=(TextBuffer&& other) noexcept {
    std::swap(bytes, other.bytes);
    std::swap(length, other.length);
    std::swap(room, other.room);
    std::swap(mapped, other.mapped);
    std::swap(pageSize, other.pageSize);
    return *this;
  }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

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
  // std::bad_alloc.
  void reserve(std::size_t capacity);

 private:
  char* bytes = nullptr;
  std::size_t length = 0;
  std::size_t room = 0;
  bool mapped = false;  // from mmap, else from malloc
  Pages pageSize = Pages::huge;
};

}  // namespace sweep
