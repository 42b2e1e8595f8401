// NameTable: the names a pass keeps counts for, looked up once per token of
// the text, so the look-up is the hot path of a pass: open addressing over
// one-word slots with a hash tag, and the names' bytes compared only when the
// tags agree.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace sweep {

struct NameTable {
  static constexpr std::uint32_t kMissing = UINT32_MAX;

  // (tag << 32) | (id + 1); 0 is an empty slot. Names view strings that
  // outlive the table.
  std::vector<std::uint64_t> slots = std::vector<std::uint64_t>(1024);
  std::vector<std::string_view> names;
  // One bit per (first byte, length up to 31) of the names held: most tokens
  // of a text are no name of a declaration, and this turns them away before
  // any hashing.
  std::uint32_t shapes[256] = {};

  static unsigned lengthBit(std::size_t n) { return n < 31 ? static_cast<unsigned>(n) : 31u; }
  bool mayHold(std::string_view name) const {
    return (shapes[static_cast<unsigned char>(name[0])] >> lengthBit(name.size())) & 1u;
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
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 29);
  }

  // `name` is not empty.
  std::uint32_t find(std::string_view name) const {
    if (!mayHold(name)) return kMissing;
    const std::uint64_t h = hashOf(name);
    const std::uint64_t tag = h >> 32;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = h & mask; slots[i] != 0; i = (i + 1) & mask) {
      if ((slots[i] >> 32) == tag) {
        const auto id = static_cast<std::uint32_t>(slots[i] - 1);
        if (names[id] == name) return id;
      }
    }
    return kMissing;
  }

  // Enters a name that find() does not know; returns its id.
  std::uint32_t add(std::string_view name) {
    shapes[static_cast<unsigned char>(name[0])] |= 1u << lengthBit(name.size());
    names.push_back(name);
    const auto id = static_cast<std::uint32_t>(names.size() - 1);
    if (names.size() * 2 > slots.size()) {
      std::vector<std::uint64_t> grown(slots.size() * 2);
      slots.swap(grown);
      for (std::uint32_t k = 0; k < id; ++k) place(names[k], k);
    }
    place(name, id);
    return id;
  }

 private:
  void place(std::string_view name, std::uint32_t id) {
    const std::uint64_t h = hashOf(name);
    const std::size_t mask = slots.size() - 1;
    std::size_t i = h & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = ((h >> 32) << 32) | (std::uint64_t{id} + 1);
  }
};

}  // namespace sweep
