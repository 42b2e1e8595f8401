// NameTable: the names a sweep keeps counts for, looked up once per token of
// the text, so the look-up is the hot path: a filter on the first byte and
// the length, open addressing over one-word slots with a hash tag, and the
// names' bytes kept together in one arena, compared only when the tags agree.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace sweep {

struct NameTable {
  static constexpr std::uint32_t kMissing = UINT32_MAX;

  std::vector<std::uint64_t> slots = std::vector<std::uint64_t>(1024);  // (tag << 32) | (id + 1); 0: empty
  std::string arena;                                                    // the names' bytes, one after another
  struct Span {
    std::size_t offset;
    std::size_t length;
  };
  std::vector<Span> spans;  // by id
  // One bit per (first byte, length up to 31) of the names held: most tokens
  // of a text are no name of a declaration, and this turns them away before
  // any hashing.
  std::uint32_t shapes[256] = {};

  std::size_t size() const { return spans.size(); }
  std::string_view name(std::uint32_t id) const {
    return std::string_view(arena).substr(spans[id].offset, spans[id].length);
  }

  static unsigned lengthBit(std::size_t n) { return n < 31 ? static_cast<unsigned>(n) : 31u; }
  bool mayHold(std::string_view s) const {
    return (shapes[static_cast<unsigned char>(s[0])] >> lengthBit(s.size())) & 1u;
  }

  static std::uint64_t hashOf(std::string_view s) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
    const char* p = s.data();
    std::size_t n = s.size();
    while (n >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      h = (h ^ w) * 0xff51afd7ed558ccdULL;
      h ^= h >> 32;
      p += 8;
      n -= 8;
    }
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 29);
  }

  // `s` is not empty.
  std::uint32_t find(std::string_view s) const {
    if (!mayHold(s)) return kMissing;
    const std::uint64_t h = hashOf(s);
    const std::uint64_t tag = h >> 32;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = h & mask; slots[i] != 0; i = (i + 1) & mask) {
      if ((slots[i] >> 32) != tag) continue;
      const auto id = static_cast<std::uint32_t>(slots[i] - 1);
      const Span& span = spans[id];
      if (span.length == s.size() && std::memcmp(arena.data() + span.offset, s.data(), s.size()) == 0)
        return id;
    }
    return kMissing;
  }

  // Enters a name that find() does not know; returns its id.
  std::uint32_t add(std::string_view s) {
    shapes[static_cast<unsigned char>(s[0])] |= 1u << lengthBit(s.size());
    spans.push_back({arena.size(), s.size()});
    arena.append(s);
    const auto id = static_cast<std::uint32_t>(spans.size() - 1);
    if (spans.size() * 2 > slots.size()) {
      std::vector<std::uint64_t> grown(slots.size() * 2);
      slots.swap(grown);
      for (std::uint32_t k = 0; k < id; ++k) place(name(k), k);
    }
    place(s, id);
    return id;
  }

 private:
  void place(std::string_view s, std::uint32_t id) {
    const std::uint64_t h = hashOf(s);
    const std::size_t mask = slots.size() - 1;
    std::size_t i = h & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = ((h >> 32) << 32) | (std::uint64_t{id} + 1);
  }
};

}  // namespace sweep
