// NameTable: the names a sweep keeps counts for, looked up once per token of
// the text, so the look-up is the hot path: a filter on the first byte and
// the length, then open addressing over two-word slots. A slot holds a hash
// tag, the length and the first eight bytes of its name, so that a look-up
// of a name of up to eight bytes (most of them) touches one slot and nothing
// else; longer names are compared with the name's bytes (NameBytes).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/huge_pages.h"

namespace sweep {

// Slots that start all zero: fresh memory comes as zero pages, so a table
// sized for the most names a text may hold costs only the pages that names
// land on, and growing it is rarely needed. Names land anywhere, so a table
// that holds many soon has every page touched: it is mapped to the page, not
// to the huge page, as each page costs a clearing by the kernel.
template <class T>
struct ZeroedSlots {
  static_assert(std::is_trivial_v<T>);
  ZeroedMemory memory;
  T* data = nullptr;
  std::size_t count = 0;

  // At least `n` slots: as many as the pages mapped for them hold.
  explicit ZeroedSlots(std::size_t n)
      : memory(ZeroedMemory::fitted(n * sizeof(T))),
        data(static_cast<T*>(memory.data)),
        count(memory.size > 0 ? memory.size / sizeof(T) : n) {}
  std::size_t size() const { return count; }
  T& operator[](std::size_t i) { return data[i]; }
  const T& operator[](std::size_t i) const { return data[i]; }
};

// The names' bytes by id. A name found in the text a sweep is given stands
// there, and the text outlives the sweep's report, so it is kept as where
// it stands in the text: a file of short functions holds a name every few
// dozen bytes, and a copy of each took up to half the file's size again
// once its doubling string had grown. A name formed at a seam stands
// nowhere in one piece; its bytes are copied into chunks that never move.
// Either way a name takes one word here, half a view: its length and where
// it stands in the text or among the copies; the rare name too long, or
// standing too far on, for that word has a view of its own.
struct NameBytes {
  std::string_view stable;  // bytes that outlive the names
  // By id: the length above kLengthShift, the offset below; kCopied: the
  // offset is among the copies; kViewed: the word is an index into `viewed`.
  std::vector<std::uint64_t> where;
  std::vector<std::string_view> viewed;
  std::vector<std::unique_ptr<char[]>> chunks;  // each kChunk bytes
  std::size_t used = 0;                         // bytes of the copies' chunks used

  static constexpr std::size_t kChunk = std::size_t{64} * 1024;
  static constexpr unsigned kLengthShift = 40;
  static constexpr std::uint64_t kOffsets = (std::uint64_t{1} << kLengthShift) - 1;
  static constexpr std::uint64_t kLengths = (std::uint64_t{1} << 22) - 1;
  static constexpr std::uint64_t kCopied = std::uint64_t{1} << 62;
  static constexpr std::uint64_t kViewed = std::uint64_t{1} << 63;

  std::size_t size() const { return where.size(); }
  std::string_view operator[](std::uint32_t id) const {
    const std::uint64_t w = where[id];
    if ((w & kViewed) != 0) return viewed[w & ~kViewed];
    const std::size_t offset = w & kOffsets;
    const std::size_t length = (w >> kLengthShift) & kLengths;
    if ((w & kCopied) != 0) return {chunks[offset / kChunk].get() + offset % kChunk, length};
    return {stable.data() + offset, length};
  }
  void add(std::string_view s) { where.push_back(wordOf(s)); }
  // Gives `id` the bytes `s` in place of its own: of a name that no longer
  // stands anywhere and was never reported, its id is taken for a new one.
  void replace(std::uint32_t id, std::string_view s) { where[id] = wordOf(s); }

 private:
  // The word of a name's bytes `s`, copied first if they are not stable.
  std::uint64_t wordOf(std::string_view s) {
    const auto at = reinterpret_cast<std::uintptr_t>(s.data());
    const auto from = reinterpret_cast<std::uintptr_t>(stable.data());
    if (!stable.empty() && at >= from && at + s.size() <= from + stable.size()) {
      const std::size_t offset = at - from;
      if (offset <= kOffsets && s.size() <= kLengths) {
        return offset | (std::uint64_t{s.size()} << kLengthShift);
      }
      return view(s);
    }
    if (s.size() > kChunk) {
      // Its own copy, which never moves either.
      chunks.push_back(std::make_unique_for_overwrite<char[]>(s.size()));
      std::memcpy(chunks.back().get(), s.data(), s.size());
      used = chunks.size() * kChunk;  // the next copy takes a chunk of its own
      return view({chunks.back().get(), s.size()});
    }
    if (used + s.size() > chunks.size() * kChunk) {
      used = chunks.size() * kChunk;
      chunks.push_back(std::make_unique_for_overwrite<char[]>(kChunk));
    }
    std::memcpy(chunks[used / kChunk].get() + used % kChunk, s.data(), s.size());
    const std::uint64_t word = used <= kOffsets
                                   ? kCopied | used | (std::uint64_t{s.size()} << kLengthShift)
                                   : view({chunks[used / kChunk].get() + used % kChunk, s.size()});
    used += s.size();
    return word;
  }
  std::uint64_t view(std::string_view s) {
    viewed.push_back(s);
    return kViewed | (viewed.size() - 1);
  }
};

struct NameTable {
  static constexpr std::uint32_t kMissing = UINT32_MAX;

  struct Slot {
    std::uint64_t key;   // (tag << 40) | (length, at most 255, << 32) | (id + 1); 0: empty
    std::uint64_t head;  // the name's first eight bytes, zero-padded
  };
  ZeroedSlots<Slot> slots{1024};
  NameBytes names;
  // One bit per (first byte, length up to 31) of the names held, and one
  // per (second byte, zero for a one-byte name, and length): most tokens of
  // a text are no name of a declaration, and these turn them away before
  // any hashing. By the first byte alone, `var` in a file whose vars are
  // v1, v12, v123 was a sixth of the look-ups of a whole count.
  std::uint32_t shapes[256] = {};
  std::uint32_t seconds[256] = {};

  // The table holds names in at most kLoad parts in kLoadOf of its slots,
  // is sized for two names in three slots, and grows by half when it would
  // hold more. The table of a file of short functions' names is the largest
  // of a sweep: at half load, growing by doubling, it took two to four slots
  // of 16 bytes a name, and six while it grew, with both tables held at
  // once. At this load a look-up of a name not held still reads one cache
  // line, rarely two.
  static constexpr std::size_t kLoad = 4;
  static constexpr std::size_t kLoadOf = 5;
  static constexpr std::size_t slotsFor(std::size_t names) { return (3 * names + 1) / 2; }
  // The names that a table of `count` slots is sized for.
  static constexpr std::size_t namesFor(std::size_t count) { return 2 * count / 3; }
  // A slot whose name took another's bytes (rename): no look-up matches
  // it, as no name's first bytes are zero, and every look-up walks past it.
  static constexpr Slot kDead = {UINT64_MAX, 0};
  std::size_t dead = 0;  // such slots
  bool fits(std::size_t count) const { return (count + dead) * kLoadOf <= slots.size() * kLoad; }

  NameTable() = default;
  // Room for about `expected` names before the table first grows; what is
  // not used costs address space only. Names that stand in `stable`, which
  // outlives the table, are kept as views of it.
  explicit NameTable(std::size_t expected, std::string_view stable = {})
      : slots(std::max<std::size_t>(1024, slotsFor(expected))) {
    names.stable = stable;
    names.where.reserve(withMargin(expected));
  }

  // Room for `expected` names and a quarter more, for a vector that would
  // otherwise double, copying itself, just before its last names: room not
  // used is address space only.
  static std::size_t withMargin(std::size_t expected) { return expected + expected / 4; }

  std::size_t size() const { return names.size(); }
  std::string_view name(std::uint32_t id) const { return names[id]; }

  static unsigned lengthBit(std::size_t n) { return n < 31 ? static_cast<unsigned>(n) : 31u; }
  static unsigned char secondOf(std::string_view s) {
    return s.size() > 1 ? static_cast<unsigned char>(s[1]) : 0;
  }
  // The second test only for the few tokens that pass the first.
  bool mayHold(std::string_view s) const {
    const unsigned bit = lengthBit(s.size());
    return ((shapes[static_cast<unsigned char>(s[0])] >> bit) & 1u) != 0 &&
           ((seconds[secondOf(s)] >> bit) & 1u) != 0;
  }

  struct Hashed {
    std::uint64_t hash;
    std::uint64_t head;
  };
  // The bytes of a name of one to eight bytes as one word, zero-padded,
  // read with two overlapping loads that stay within the name.
  static std::uint64_t shortWord(const char* p, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
      if (n >= 4) {
        std::uint32_t low;
        std::uint32_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        return low | (std::uint64_t{high} << (8 * (n - 4)));  // the overlap holds the same bytes
      }
    }
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return w;
  }

  // One full multiply for a name of up to eight bytes, `w` (shortWord):
  // its high half depends on every byte, so names that differ in their last
  // byte land apart.
  [[gnu::always_inline]] static Hashed hashOfShort(std::uint64_t w, std::size_t n) {
    __extension__ using Wide = unsigned __int128;
    const Wide product = Wide{w ^ (std::uint64_t{n} << 59)} * 0xc4ceb9fe1a85ec53ULL;
    return {static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64), w};
  }
  // The eight bytes at `p`, all of which may be read, as one word, the
  // first byte lowest.
  static std::uint64_t loadedWord(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
  }
  // hashOf(s), where `loaded` is loadedWord(s.data()): a name of up to
  // eight bytes is its low bytes, with no loop over them.
  [[gnu::always_inline]] static Hashed hashOfLoaded(std::string_view s, std::uint64_t loaded) {
    if (s.size() <= 8) {
      const std::uint64_t w = s.size() == 8 ? loaded : loaded & ((std::uint64_t{1} << (8 * s.size())) - 1);
      return hashOfShort(w, s.size());
    }
    return hashOf(s);
  }

  static Hashed hashOf(std::string_view s) {
    if (s.size() <= 8) return hashOfShort(shortWord(s.data(), s.size()), s.size());
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t head = 0;
    bool first = true;
    while (n >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if (first) head = w;
      first = false;
      h = (h ^ w) * 0xff51afd7ed558ccdULL;
      h ^= h >> 32;
      p += 8;
      n -= 8;
    }
    const std::uint64_t w = shortWord(p, n);  // the last bytes, zero-padded
    if (first) head = w;
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ULL;
    return {h ^ (h >> 29), head};
  }

  // Where a look-up of `hash` begins: its low 40 bits scaled to the table,
  // which need not be a power of two, so that a table sized for the names
  // expected is not rounded up to twice that; the tag takes the high bits.
  std::size_t home(std::uint64_t hash) const {
    __extension__ using Wide = unsigned __int128;
    return static_cast<std::size_t>((Wide{hash << 24} * slots.size()) >> 64);
  }
  std::size_t next(std::size_t i) const { return i + 1 == slots.size() ? 0 : i + 1; }
  std::size_t before(std::size_t i) const { return i == 0 ? slots.size() - 1 : i - 1; }
  static bool isDead(const Slot& slot) { return slot.key == kDead.key && slot.head == kDead.head; }

  static std::uint64_t tagOf(std::uint64_t hash, std::size_t length) {
    return ((hash >> 40) << 8) | (length < 255 ? length : 255);
  }

  // `s` is not empty.
  std::uint32_t find(std::string_view s) const {
    if (!mayHold(s)) return kMissing;
    return find(s, hashOf(s));
  }

  // Asks for the slot where a look-up of `hs` begins to be brought into the
  // cache, for a find() a little later.
  void prefetch(const Hashed& hs) const { __builtin_prefetch(&slots[home(hs.hash)]); }

  // `s` is not empty and `hs` is its hash.
  std::uint32_t find(std::string_view s, const Hashed& hs) const { return findFrom(home(hs.hash), s, hs); }
  // The same from `from`, home(hs.hash).
  std::uint32_t findFrom(std::size_t from, std::string_view s, const Hashed& hs) const {
    std::size_t stopped = 0;
    return findFrom(from, s, hs, stopped);
  }
  // The same, and where a look-up that misses stopped: the empty slot that
  // add() fills with `s` while the table does not grow (addAt). Inlined
  // into every caller: with one more caller in the first count the compiler
  // made it a call from intern(), 1 % more instructions on a file of
  // functions.
  [[gnu::always_inline]] std::uint32_t findFrom(std::size_t from, std::string_view s, const Hashed& hs,
                                                std::size_t& stopped) const {
    const std::uint64_t tag = tagOf(hs.hash, s.size());
    std::size_t i = from;
    for (; slots[i].key != 0; i = next(i)) {
      const Slot& slot = slots[i];
      if ((slot.key >> 32) != tag || slot.head != hs.head) continue;
      const auto id = static_cast<std::uint32_t>(slot.key - 1);
      if (s.size() <= 8) return id;  // names hold no zero byte: the head is the whole name
      const std::string_view held = names[id];
      if (held.size() == s.size() && std::memcmp(held.data(), s.data(), s.size()) == 0) return id;
    }
    stopped = i;
    return kMissing;
  }

  // Enters a name that find() does not know; returns its id.
  std::uint32_t add(std::string_view s) { return add(s, hashOf(s)); }
  // The same with the hash of `s`, as find() was given it.
  std::uint32_t add(std::string_view s, const Hashed& hs) {
    if (!fits(names.size() + 1)) regrow(slots.size() + slots.size() / 2);
    const std::uint32_t id = hold(s);
    place(s, hs, id);
    return id;
  }
  // The same, `stopped` being where findFrom() missed `s` just before: the
  // slot that place() would walk to again, unless the table grows first.
  std::uint32_t addAt(std::string_view s, const Hashed& hs, std::size_t stopped) {
    if (!fits(names.size() + 1)) return add(s, hs);
    const std::uint32_t id = hold(s);
    slots[stopped] = slotOf(s, hs, id);
    return id;
  }

  // Gives the id of a name held, which no longer stands in the text and
  // was never reported, to `s`, which the table does not hold and whose hash
  // is `hs`: the name it had is no longer found. Its slot is left dead
  // rather than emptied, which would move the names after it in its run,
  // each looked up anew by its bytes, far apart in the text; the dead slots
  // go when the table is next remade.
  void rename(std::uint32_t id, std::string_view s, const Hashed& hs) { rename(id, hashOf(name(id)), s, hs); }
  // The same, `was` being the hash of the name `id` has now: a sweep that
  // renames an id at a cut hashes that name as the window's candidates go, asks for
  // its slot (prefetchSlot), met once, long before, and far out of the cache.
  void rename(std::uint32_t id, const Hashed& was, std::string_view s, const Hashed& hs) {
    std::size_t i = home(was.hash);
    while (static_cast<std::uint32_t>(slots[i].key - 1) != id) i = next(i);
    if (slots[next(i)].key == 0) {
      // The last of its run: no look-up walks past it, nor past the dead
      // slots right before it, which go with it.
      slots[i] = {0, 0};
      for (std::size_t j = before(i); isDead(slots[j]); j = before(j)) {
        slots[j] = {0, 0};
        --dead;
      }
    } else {
      slots[i] = kDead;
      ++dead;
    }
    noteShape(s);
    names.replace(id, s);
    if (fits(names.size() + 1)) {
      placeOverDead(s, hs, id);
    } else {
      // Remade, with every name where it now belongs, at the size that
      // holds its names at two in three slots: grown by half at each remake,
      // the table of a file of seams, where every cut renames a name, came
      // to hold a third more slots than names at that load, the largest
      // table of the sweep.
      regrow(std::max(slots.size(), slotsFor(names.size())));
    }
  }

  // Asks for the two cache lines from where a look-up of `hs` begins: a
  // third of the names held stand past the first.
  void prefetchSlot(const Hashed& hs) const {
    const std::size_t i = home(hs.hash);
    const Slot* at = &slots[i];
    asm volatile("" : "+r"(at));  // or the compiler drops the hints: nothing reads what it computes
    __builtin_prefetch(at);
    if (i + 4 < slots.size()) __builtin_prefetch(at + 4);
  }

  // Calls use(i, hashed) for each i below `count` in order, `hashed` being
  // the hash of nameOf(i), in batches of names whose slots in this table are
  // asked for before any of them is used: each look-up of a large table
  // would otherwise wait for memory in turn.
  template <class NameOf, class Use>
  void inBatches(std::uint32_t count, NameOf&& nameOf, Use&& use) const {
    constexpr std::uint32_t kBatch = 32;
    Hashed hashed[kBatch];
    for (std::uint32_t first = 0; first < count; first += kBatch) {
      const std::uint32_t last = std::min(count, first + kBatch);
      for (std::uint32_t i = first; i < last; ++i) {
        hashed[i - first] = hashOf(nameOf(i));
        prefetch(hashed[i - first]);
      }
      for (std::uint32_t i = first; i < last; ++i) use(i, hashed[i - first]);
    }
  }

  // Gives the slots' pages back: the names stay readable by id, but none is
  // found by its bytes any more. For a part of the first count, whose names
  // are moved into another table by id: its slots, every page touched, were
  // held while the other table's grew to take them.
  void dropSlots() {
    slots.memory = ZeroedMemory();
    slots.data = nullptr;
    slots.count = 0;
    dead = 0;
  }

  // Makes room for `count` names in all, so that the table does not grow
  // on the way there.
  void reserve(std::size_t count) {
    if (!fits(count)) regrow(slotsFor(count));
    names.where.reserve(count);
  }

 private:
  // Moves the names held to a table of `count` slots.
  void regrow(std::size_t count) {
    // Remade at its own size (its dead slots too many: a file of seams,
    // each renaming a name), it is cleared where it stands: fresh pages
    // beside it held it twice at the run's peak, and cost a clearing each.
    if (count == slots.size() && slots.data != nullptr) {
      std::memset(static_cast<void*>(slots.data), 0, count * sizeof(Slot));
    } else {
      slots = ZeroedSlots<Slot>(count);
    }
    dead = 0;
    inBatches(
        static_cast<std::uint32_t>(names.size()), [&](std::uint32_t k) { return name(k); },
        [&](std::uint32_t k, const Hashed& hs) { place(name(k), hs, k); });
  }

  // Lets mayHold() pass `s`, a name the table comes to hold.
  void noteShape(std::string_view s) {
    shapes[static_cast<unsigned char>(s[0])] |= 1u << lengthBit(s.size());
    seconds[secondOf(s)] |= 1u << lengthBit(s.size());
  }
  std::uint32_t hold(std::string_view s) {
    noteShape(s);
    names.add(s);
    return static_cast<std::uint32_t>(names.size() - 1);
  }
  static Slot slotOf(std::string_view s, const Hashed& hs, std::uint32_t id) {
    return {(tagOf(hs.hash, s.size()) << 32) | (std::uint64_t{id} + 1), hs.head};
  }
  void place(std::string_view s, const Hashed& hs, std::uint32_t id) {
    std::size_t i = home(hs.hash);
    while (slots[i].key != 0) i = next(i);
    slots[i] = slotOf(s, hs, id);
  }
  // The same, in the first slot of its run that is empty or dead, for a
  // name that no slot holds: a file of seams renames a name at every cut,
  // and each dead slot taken back puts off the table's next remake.
  void placeOverDead(std::string_view s, const Hashed& hs, std::uint32_t id) {
    std::size_t i = home(hs.hash);
    while (slots[i].key != 0 && !isDead(slots[i])) i = next(i);
    if (slots[i].key != 0) --dead;
    slots[i] = slotOf(s, hs, id);
  }
};

}  // namespace sweep
