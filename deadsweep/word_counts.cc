// Counting the names a seam forms: every word's count kept, or one pass
// over the live text for all the names that wait.
#include "deadsweep/word_counts.h"

#include <algorithm>

#include "common/utf8.h"
#include "deadsweep/text_scan.h"
#include "deadsweep/word_character.h"

namespace sweep {
namespace {

// Hashes are polynomials in kBase over the bytes, modulo a prime, so that a
// word's hash follows from its parts' hashes and lengths.
constexpr std::uint64_t kPrime = (std::uint64_t{1} << 61) - 1;
constexpr std::uint64_t kBase = 0x2545F4914F6CDD1DULL % kPrime;

__extension__ using Wide = unsigned __int128;

std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  const Wide product = static_cast<Wide>(a) * b;
  const auto low = static_cast<std::uint64_t>(product & kPrime);
  const auto high = static_cast<std::uint64_t>(product >> 61);
  const std::uint64_t sum = low + high;
  return sum >= kPrime ? sum - kPrime : sum;
}

std::uint64_t power(std::uint64_t base, std::size_t exponent) {
  std::uint64_t out = 1;
  for (; exponent != 0; exponent >>= 1) {
    if ((exponent & 1) != 0) out = times(out, base);
    base = times(base, base);
  }
  return out;
}

std::uint64_t minus(std::uint64_t a, std::uint64_t b) { return a >= b ? a - b : a + kPrime - b; }

// The hash and length of the live bytes of [from, to).
std::pair<std::uint64_t, std::size_t> hashOfLive(const LiveText& live, std::size_t from, std::size_t to) {
  std::uint64_t hash = 0;
  std::size_t length = 0;
  live.forEachLive(from, to, [&](std::size_t b, std::size_t e) {
    hash = LongWords::hashOf(live.text.substr(b, e - b), hash);
    length += e - b;
  });
  return {hash, length};
}

// The last live byte before `at`, which one is.
std::size_t liveBefore(const LiveText& live, std::size_t at) {
  for (;;) {
    auto it = live.dead.upper_bound(at - 1);
    if (it == live.dead.begin()) return at - 1;
    --it;
    if (it->second < at) return at - 1;
    at = it->first;
  }
}

// Calls f(begin, end) for every run of word characters in `text`, which
// starts and ends at a character's bounds.
template <class F>
void forEachRun(std::string_view text, F&& f) {
  std::size_t begin = std::string_view::npos;
  for (std::size_t at = 0; at < text.size();) {
    const auto b = static_cast<unsigned char>(text[at]);
    const bool word = b < 0x80 ? isNameByte(b) : wordCharacterAt(text, at);
    const std::size_t length = b < 0x80 ? 1 : decodeAt(text, at).length;
    if (word && begin == std::string_view::npos) begin = at;
    if (!word && begin != std::string_view::npos) {
      f(begin, at);
      begin = std::string_view::npos;
    }
    at += length;
  }
  if (begin != std::string_view::npos) f(begin, text.size());
}

}  // namespace

std::uint64_t LongWords::hashOf(std::string_view bytes, std::uint64_t from) {
  std::uint64_t hash = from;
  for (const char c : bytes) {
    hash = times(hash, kBase) + static_cast<unsigned char>(c) + 1;
    if (hash >= kPrime) hash -= kPrime;
  }
  return hash;
}

void LongWords::add(std::size_t start, const Word& w) {
  byStart.emplace(start, w);
  byHash.emplace(w.hash, w.length, start);
}

void LongWords::eraseFrom(std::size_t from, std::size_t to) {
  auto it = byStart.lower_bound(from);
  while (it != byStart.end() && it->first < to) {
    byHash.erase({it->second.hash, it->second.length, it->first});
    it = byStart.erase(it);
  }
}

const LongWords::Word* LongWords::holding(std::size_t at, std::size_t& start) const {
  auto it = byStart.lower_bound(at);
  if (it == byStart.begin()) return nullptr;
  --it;
  if (it->second.end <= at) return nullptr;
  start = it->first;
  return &it->second;
}

long long LongWords::count(const LiveText& live, std::string_view word) const {
  const std::uint64_t hash = hashOf(word);
  long long n = 0;
  for (auto it = byHash.lower_bound({hash, word.size(), 0});
       it != byHash.end() && std::get<0>(*it) == hash && std::get<1>(*it) == word.size(); ++it) {
    // Equal hashes of unequal words are rare, not impossible.
    LiveCursor c(live, std::get<2>(*it));
    std::size_t k = 0;
    for (; k < word.size() && !c.done() && c.byte() == static_cast<unsigned char>(word[k]); ++k) c.advance();
    n += k == word.size() ? 1 : 0;
  }
  return n;
}

void WordCounts::make(const LiveText& live) {
  words = NameTable(live.size() / 64);
  counts.clear();
  Piece piece;
  longWords = std::make_unique<LongWords>();
  forEachLiveChunk(live, piece, [&](const Piece& chunk) {
    add(chunk.bytes, 1);
    forEachRun(chunk.bytes, [&](std::size_t b, std::size_t e) {
      if (e - b <= kLongest) return;
      longWords->add(chunk.positionOf(b),
                     {chunk.positionOf(e - 1) + 1, e - b, LongWords::hashOf(chunk.bytes.substr(b, e - b))});
    });
  });
}

void WordCounts::cutLongWords(const SeamWindow& window, const LiveText& live) {
  const std::size_t from = window.from;
  const std::size_t to = window.stretches.back().second;
  const std::string_view before = window.before.bytes;
  // The words the window begins and ends in, as they were.
  std::size_t leftStart = 0;
  std::size_t rightStart = 0;
  const LongWords::Word* const leftWord = longWords->holding(from, leftStart);
  const LongWords::Word* const rightWord = longWords->holding(to, rightStart);
  // Their parts outside the window: hash, length, and where they stand.
  struct Part {
    bool there = false;
    std::uint64_t hash = 0;
    std::size_t length = 0;
    std::size_t start = 0;
    std::size_t end = 0;
  };
  Part left;
  Part right;
  if (leftWord != nullptr && rightWord != nullptr && leftStart == rightStart) {
    // One word holds the whole window: its parts outside it are read.
    std::tie(left.hash, left.length) = hashOfLive(live, leftStart, from);
    std::tie(right.hash, right.length) = hashOfLive(live, to, rightWord->end);
  } else {
    std::size_t first = 0;  // the window's first token, and its last
    std::size_t last = 0;
    std::size_t lastBegin = 0;
    forEachRun(before, [&](std::size_t b, std::size_t e) {
      if (b == 0) first = e;
      lastBegin = b;
      last = e;
    });
    if (leftWord != nullptr) {
      // The word was its part before the window, then the window's first token.
      const std::uint64_t inside = LongWords::hashOf(before.substr(0, first));
      left.hash = times(minus(leftWord->hash, inside), power(power(kBase, kPrime - 2), first));
      left.length = leftWord->length - first;
    }
    if (rightWord != nullptr && last == before.size()) {
      const std::size_t inside = last - lastBegin;
      right.length = rightWord->length - inside;
      right.hash = minus(rightWord->hash, times(LongWords::hashOf(before.substr(lastBegin, inside)),
                                                power(kBase, right.length)));
    }
  }
  if (leftWord != nullptr) {
    left = {true, left.hash, left.length, leftStart, liveBefore(live, from) + 1};
  }
  if (rightWord != nullptr) {
    right = {true, right.hash, right.length, live.nextLive(to), rightWord->end};
  }
  longWords->eraseFrom(leftWord != nullptr ? leftStart : from, to);

  const Piece& after = window.after;
  const std::string_view bytes = after.bytes;
  const auto enter = [&](const Part& w) {
    if (w.length > kLongest) longWords->add(w.start, {w.end, w.length, w.hash});
  };
  if (bytes.empty()) {
    // The parts outside the window meet.
    if (left.there && right.there) {
      enter({true, times(left.hash, power(kBase, right.length)) + right.hash, left.length + right.length,
             left.start, right.end});
    } else {
      enter(left.there ? left : right);
    }
    return;
  }
  bool leftJoined = false;
  bool rightJoined = false;
  forEachRun(bytes, [&](std::size_t b, std::size_t e) {
    Part w{true, LongWords::hashOf(bytes.substr(b, e - b)), e - b, after.positionOf(b),
           after.positionOf(e - 1) + 1};
    if (b == 0 && left.there) {
      w.hash = LongWords::hashOf(bytes.substr(b, e - b), left.hash);
      w.length += left.length;
      w.start = left.start;
      leftJoined = true;
    }
    if (e == bytes.size() && right.there) {
      w.hash = times(w.hash, power(kBase, right.length)) + right.hash;
      w.length += right.length;
      w.end = right.end;
      rightJoined = true;
    }
    if (w.hash >= kPrime) w.hash -= kPrime;
    enter(w);
  });
  if (left.there && !leftJoined) enter(left);
  if (right.there && !rightJoined) enter(right);
}

void WordCounts::add(std::string_view text, long long delta) {
  forEachToken(text, [&](std::size_t b, std::size_t e) {
    if (e - b > kLongest) return;
    const std::string_view token = text.substr(b, e - b);
    const NameTable::Hashed hashed = NameTable::hashOf(token);
    std::uint32_t id = words.find(token, hashed);
    if (id == NameTable::kMissing) {
      id = words.add(token, hashed);
      counts.push_back(0);
    }
    counts[id] += delta;
  });
}

long long WordCounts::of(const LiveText& live, std::string_view word) const {
  if (word.size() > kLongest) return longWords->count(live, word);
  const std::uint32_t id = words.find(word);
  return id == NameTable::kMissing ? 0 : counts[id];
}

void LateNames::add(std::uint32_t id) {
  // Ids mostly come in order, one a cut: room for many at once.
  if (id >= waits.size()) waits.resize(std::max<std::size_t>(id + 1, 2 * waits.size()));
  waits[id] = true;
  waiting.push_back(id);
}

void LateNames::countAll(NameIndex& names, const LiveText& live, TokenStore& places, bool keepWords) {
  if (waiting.empty()) return;
  if (keepWords && !words.made()) {
    places.drop();
    words.make(live);
  }
  // What the windows added to a waiting name's count while it waited stood
  // on no count: it starts anew here.
  if (words.made()) {
    for (const std::uint32_t id : waiting) {
      names.setTokens(id, words.of(live, names.name(id)));
      waits[id] = false;
    }
    waiting.clear();
    return;
  }
  for (const std::uint32_t id : waiting) names.setTokens(id, 0);
  {
    // Names formed at seams are mostly met once each, far apart in the
    // counts: each count is asked for when its token is found and changed a
    // few tokens later, so that the waits overlap. Tokens come in order, so
    // where each stands follows from the chunk's runs read once.
    struct Found {
      std::size_t position;
      std::uint32_t id;
    };
    constexpr std::size_t kAhead = 16;
    Found ahead[kAhead];
    std::size_t found = 0;
    const auto count = [&](const Found& f) {
      names.add(f.id, Counted::tokens, 1);
      if (places.kept()) places.insert(f.position, f.id);
    };
    Piece piece;
    forEachLiveChunk(live, piece, [&](const Piece& chunk) {
      std::size_t run = 0;
      forEachKnownToken(names.ids, chunk.bytes, [&](std::size_t begin, std::uint32_t id) {
        if (!waitsToBeCounted(id)) return;
        while (run + 1 < chunk.runs.size() && chunk.runs[run + 1].first <= begin) ++run;
        Found& slot = ahead[found % kAhead];
        if (found >= kAhead) count(slot);
        slot = {chunk.runs[run].second + (begin - chunk.runs[run].first), id};
        names.prefetchCounts(id);
        ++found;
      });
    });
    for (std::size_t k = found > kAhead ? found - kAhead : 0; k < found; ++k) count(ahead[k % kAhead]);
    for (const std::uint32_t id : waiting) waits[id] = false;
    waiting.clear();
  }
}

}  // namespace sweep
