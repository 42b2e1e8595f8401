// NameIndex: the names a sweep keeps counts for (the names of all
// candidates), each with an id from the name table, its count of tokens
// (whole-word occurrences) and what it has as a declared name. Counting a
// stretch of text looks up each of its tokens once, in prefetched batches.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "deadsweep/character_rules.h"
#include "deadsweep/chunked_vector.h"
#include "deadsweep/name_table.h"
#include "deadsweep/positions.h"
#include "deadsweep/text_scan.h"

namespace sweep {

// What a name has, per kind of declaration (indexed by Kind). The counts
// belong to the name index and the var probes, the positions to the
// candidate index; they share one record, one cache line, because entering
// a candidate changes both.
struct NameState {
  long long declaring[2] = {};  // whole-word occurrences after the keyword and blank
  long long effects = 0;        // declaring var ones whose probe sees a possible side effect
  long long failures = 0;       // declaring var ones whose probe meets the line-feed limit
  Positions candidates[2];
  Positions declarations[2];  // the candidates the declaration scan yields
};

// Calls f(begin, id) for every token of `text` that the table holds, in
// order, `begin` being where it starts in `text`. Over a large text the
// table does not stay in the cache, so the tokens go in batches: the slots
// of a whole batch are asked for first, then looked at.
template <class F>
void forEachKnownToken(const NameTable& ids, std::string_view text, F&& f) {
  constexpr std::size_t kBatch = 64;
  struct Pending {
    std::size_t begin;
    std::size_t length;
    NameTable::Hashed hashed;
  };
  Pending batch[kBatch];
  std::size_t n = 0;
  const auto flush = [&] {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t id = ids.find(text.substr(batch[i].begin, batch[i].length), batch[i].hashed);
      if (id != NameTable::kMissing) f(batch[i].begin, id);
    }
    n = 0;
  };
  forEachToken(text, [&](std::size_t b, std::size_t e) {
    const std::string_view token = text.substr(b, e - b);
    if (!ids.mayHold(token)) return;
    batch[n] = {b, e - b, NameTable::hashOf(token)};
    ids.prefetch(batch[n].hashed);
    if (++n == kBatch) flush();
  });
  flush();
}

// Adds `delta` to counts[id] for every token of `text` that the table holds
// as id, and with `touched` lists the ids there.
void countKnownTokens(const NameTable& ids, std::string_view text, long long* counts, long long delta,
                      std::vector<std::uint32_t>* touched);

// About how many names of each kind of declaration a sweep of `text` holds,
// for the first size of its tables: the candidates of either kind counted
// over slices spread through the text. Sized by the bytes alone, the tables
// of a file of short functions, a name every few dozen bytes, grew by
// doubling three times over, each time into memory the system must first
// clear, while the first count waited. Names declared many times are
// overcounted; a table sized for names that do not come costs the address
// space only, as its slots are cleared pages until a name lands there.
struct ExpectedNames {
  std::size_t functions;
  std::size_t vars;
  std::size_t most() const { return std::max(functions, vars); }
};
ExpectedNames expectedNames(std::string_view text);

struct NameIndex {
  ChunkedVector<NameState> states;
  NameTable ids;
  std::vector<long long> tokens;  // whole-word occurrences, declaring ones included
  // Each name's length up to 255 (255: look at its bytes), one byte a name:
  // a cut asks for the lengths of the names of all the candidates it takes
  // away, and the names' views, sixteen bytes a name, are not in the cache.
  std::vector<std::uint8_t> lengths;
  std::size_t longest = 0;  // bytes of the longest name held

  // Room for about `expected` names before the tables first grow. A name
  // that stands in `stable`, which outlives the index, is kept as a view.
  explicit NameIndex(std::size_t expected, std::string_view stable = {}) : ids(expected, stable) {
    tokens.reserve(NameTable::withMargin(expected));
    lengths.reserve(NameTable::withMargin(expected));
  }

  std::size_t size() const { return states.size(); }
  std::string_view name(std::uint32_t id) const { return ids.name(id); }
  std::size_t nameLength(std::uint32_t id) const {
    return lengths[id] < UINT8_MAX ? lengths[id] : ids.name(id).size();
  }

  // The id of `name`, entered with no tokens counted if it is new (`added`).
  std::uint32_t intern(std::string_view name, bool& added) {
    return intern(name, NameTable::hashOf(name), added);
  }
  std::uint32_t intern(std::string_view name, const NameTable::Hashed& hashed, bool& added) {
    const std::uint32_t known = ids.find(name, hashed);
    added = known == NameTable::kMissing;
    if (!added) return known;
    states.emplace_back();
    tokens.push_back(0);
    lengths.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(name.size(), UINT8_MAX)));
    longest = std::max(longest, name.size());
    return ids.add(name, hashed);
  }

  // Adds `delta` to the count of every name that stands as a token in
  // `text`; with `touched`, lists those names there.
  void countTokens(std::string_view text, long long delta, std::vector<std::uint32_t>* touched) {
    countKnownTokens(ids, text, tokens.data(), delta, touched);
  }

  // Sets the token counts of `names` to what `text`, the whole live text,
  // holds: for names the counts so far have missed.
  void recount(const std::vector<std::uint32_t>& names, std::string_view text);
};

}  // namespace sweep
