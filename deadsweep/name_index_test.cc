// The name index with many thousands of names, far past the first chunk of
// name states and the name table's first size: ids in the order names
// come, states that stay where they are while the index grows, and token
// counts (with the names they touch) against a plain count of the model's
// tokens, counted whole, in parts, taken away and counted again.
#include "deadsweep/name_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/models/text_scan_model.h"

namespace sweep {
namespace {

Kind otherKind(Kind kind) { return kind == Kind::vars ? Kind::functions : Kind::vars; }

// Distinct names of 1 to 40 bytes, many sharing their first eight bytes.
std::vector<std::string> manyNames(std::size_t count, std::mt19937_64& rng) {
  std::vector<std::string> names;
  std::map<std::string, bool> seen;
  const std::string heads[] = {"", "abcdefgh", "_", "function", "x9"};
  while (names.size() < count) {
    std::string name = heads[rng() % std::size(heads)];
    for (std::size_t k = 1 + rng() % 32; k > 0; --k) name += "abz_09XY"[rng() % 8];
    if (!seen[name]) {
      seen[name] = true;
      names.push_back(name);
    }
  }
  return names;
}

// A name's length as the index keeps it, in the byte it shares with the
// kind of its state, against its bytes: around eight bytes, and around 63
// and 255, where the byte no longer holds it; with a state of either kind
// made, and after a rename, which leaves the name with none.
TEST(NameIndex, LengthsOfShortAndLongNames) {
  NameIndex index(16);
  const std::size_t lengths[] = {1, 8, 9, 16, 17, 61, 62, 63, 64, 254, 255, 256, 300, 4096};
  for (const std::size_t n : lengths) {
    for (const Kind kind : kKinds) {
      std::string name(n, kind == Kind::vars ? 'v' : 'f');
      name.back() = 'z';  // the names differ where their lengths do
      bool added = false;
      const std::uint32_t id = index.intern(name, added);
      ASSERT_TRUE(added);
      EXPECT_EQ(index.nameLength(id), n);
      index.state(kind, id).candidates.insert(n);
      EXPECT_EQ(index.nameLength(id), index.name(id).size());
      EXPECT_FALSE(std::as_const(index).state(kind, id).candidates.empty()) << n;
      EXPECT_TRUE(std::as_const(index).state(otherKind(kind), id).candidates.empty()) << n;
      const std::string renamed = name + "r";
      index.rename(id, NameTable::hashOf(index.name(id)), renamed, NameTable::hashOf(renamed));
      EXPECT_EQ(index.nameLength(id), n + 1);
      EXPECT_TRUE(std::as_const(index).state(kind, id).candidates.empty()) << n;
    }
  }
}

// Room for the counts is asked for from a sample of the text, which a
// file of one statement repeated makes millions of names: a request for
// more address space than the machine lets one have must not end the run.
TEST(NameIndex, CountsRoomRefusedLeavesTheIndexCounting) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators end the process on a request this large";
#else
  for (const CountWidth width : {CountWidth::narrow, CountWidth::wide}) {
    NameIndex index(16, {}, width);
    index.reserveCounts(std::size_t{1} << 52);  // no machine has this much
    bool added = false;
    const std::uint32_t id = index.intern("a", added);
    index.add(id, Counted::tokens, 3);
    EXPECT_EQ(index.counts(id).tokens, 3) << (width == CountWidth::wide ? "wide" : "narrow");
  }
#endif
}

// The known tokens of texts as long as a word and shorter (a cut's window
// may be a few bytes), each in a buffer of exactly its size, so that the
// address sanitizer sees a read past its end: every token at every place.
TEST(NameIndex, KnownTokensOfTextsShorterThanAWord) {
  NameIndex index(16);
  bool added = false;
  const std::uint32_t a = index.intern("a", added);
  const std::uint32_t ab = index.intern("ab", added);
  const std::uint32_t word = index.intern("abcdefg", added);
  const struct {
    std::string_view text;
    std::vector<std::pair<std::size_t, std::uint32_t>> found;
  } cases[] = {
      {"a", {{0, a}}},
      {"ab", {{0, ab}}},
      {" a ab", {{1, a}, {3, ab}}},
      {"ab;a", {{0, ab}, {3, a}}},
      {"abcdefg", {{0, word}}},
      {"a abcdefg", {{0, a}, {2, word}}},
      {"abcdefg a", {{0, word}, {8, a}}},
  };
  for (const auto& c : cases) {
    const auto bytes = std::make_unique<char[]>(c.text.size());
    std::copy(c.text.begin(), c.text.end(), bytes.get());
    std::vector<std::pair<std::size_t, std::uint32_t>> found;
    forEachKnownToken(index.ids, std::string_view(bytes.get(), c.text.size()),
                      [&](std::size_t at, std::uint32_t id) { found.emplace_back(at, id); });
    EXPECT_EQ(found, c.found) << c.text;
  }
}

// A name's counts, narrow or wide, against a plain record of them under
// random changes: every field its own, taken below zero (a name that waits
// to be counted) and, wide, past what 32 bits hold.
TEST(NameIndex, CountsOfEitherWidthAgreeWithAPlainRecord) {
  for (const CountWidth width : {CountWidth::narrow, CountWidth::wide}) {
    SCOPED_TRACE(width == CountWidth::wide ? "wide" : "narrow");
    std::mt19937_64 rng(11);
    NameIndex index(16, {}, width);
    std::vector<NameCounts> model;
    const Counted fields[] = {Counted::tokens, Counted::declaringFunctions, Counted::declaringVars,
                              Counted::effects, Counted::failures};
    const long long step = width == CountWidth::wide ? 3'000'000'000LL : 1000;
    for (int round = 0; round < 200000; ++round) {
      if (model.empty() || rng() % 100 == 0) {
        bool added = false;
        const std::string name = std::to_string(model.size()) + "n";
        ASSERT_EQ(index.intern(name, added), model.size());
        model.emplace_back();
      }
      const auto id = static_cast<std::uint32_t>(rng() % model.size());
      const Counted what = fields[rng() % std::size(fields)];
      const long long delta = rng() % 4 == 0 ? step : static_cast<long long>(rng() % 5) - 2;
      NameCounts& want = model[id];
      if (rng() % 50 == 0) {
        index.setTokens(id, delta);
        want.tokens = delta;
      } else {
        index.add(id, what, delta);
        long long* const to[] = {&want.tokens, &want.declaring[0], &want.declaring[1], &want.effects,
                                 &want.failures};
        *to[static_cast<std::size_t>(what)] += delta;
      }
      const NameCounts have = index.counts(id);
      ASSERT_EQ(have.tokens, want.tokens) << round;
      ASSERT_EQ(index.tokens(id), want.tokens) << round;
      ASSERT_EQ(have.declaring[0], want.declaring[0]) << round;
      ASSERT_EQ(have.declaring[1], want.declaring[1]) << round;
      ASSERT_EQ(have.effects, want.effects) << round;
      ASSERT_EQ(have.failures, want.failures) << round;
    }
  }
}

// Each name's state of each kind against a plain map: names of one kind,
// of the other, and of both in either order (the second kind's state
// stands elsewhere), across the growth of both tables, with the counts
// beside them left as they were.
TEST(NameIndex, StatesOfEitherKindAgreeWithAPlainMap) {
  for (const CountWidth width : {CountWidth::narrow, CountWidth::wide}) {
    SCOPED_TRACE(width == CountWidth::wide ? "wide" : "narrow");
    std::mt19937_64 rng(13);
    NameIndex index(16, {}, width);
    std::map<std::pair<std::uint32_t, Kind>, std::vector<std::size_t>> model;
    std::size_t position = 0;
    for (int round = 0; round < 50000; ++round) {
      bool added = false;
      const std::string name = std::to_string(rng() % 8000) + "x";
      const std::uint32_t id = index.intern(name, added);
      const Kind kind = rng() % 3 == 0 ? Kind::vars : Kind::functions;
      if (rng() % 4 == 0) {
        // A look that makes nothing: the state of a kind the name lacks is empty.
        const auto it = model.find({id, kind});
        ASSERT_EQ(std::as_const(index).state(kind, id).candidates.empty(), it == model.end()) << round;
        continue;
      }
      index.state(kind, id).candidates.insert(++position);
      model[{id, kind}].push_back(position);
      index.add(id, Counted::tokens, 1);
    }
    std::map<std::uint32_t, long long> tokens;
    for (const auto& [key, positions] : model) {
      const auto& [id, kind] = key;
      EXPECT_EQ(std::as_const(index).state(kind, id).candidates.all([](std::size_t) { return true; }),
                positions)
          << index.name(id);
      tokens[id] += static_cast<long long>(positions.size());
    }
    for (const auto& [id, n] : tokens) EXPECT_EQ(index.tokens(id), n) << index.name(id);
  }
}

TEST(NameIndex, ManyThousandsOfNamesCountedAgainstTheModelsTokens) {
  for (const CountWidth width : {CountWidth::narrow, CountWidth::wide}) {
    SCOPED_TRACE(width == CountWidth::wide ? "wide" : "narrow");
    std::mt19937_64 rng(3);
    const std::vector<std::string> names = manyNames(20000, rng);
    NameIndex index(16, {}, width);  // far too small: the index grows many times
    const NameState* firstState = nullptr;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      bool added = false;
      ASSERT_EQ(index.intern(names[i], added), i);
      ASSERT_TRUE(added);
      if (i == 0) firstState = &index.states[0];
      longest = std::max(longest, names[i].size());
    }
    EXPECT_EQ(&index.states[0], firstState);  // states never move
    EXPECT_EQ(index.longest, longest);
    for (std::size_t i = 0; i < names.size(); i += 7) {
      bool added = true;
      EXPECT_EQ(index.intern(names[i], added), i);
      EXPECT_FALSE(added);
      EXPECT_EQ(index.name(static_cast<std::uint32_t>(i)), names[i]);
      EXPECT_EQ(index.nameLength(static_cast<std::uint32_t>(i)), names[i].size());
    }

    // A text of names (last ones most, whose ids lie past every first
    // chunk), non-names, and characters that join a name to a longer word.
    std::string text;
    for (int i = 0; i < 60000; ++i) {
      switch (rng() % 6) {
        case 0:
          text += names[names.size() - 1 - rng() % 2000];
          break;
        case 1:
          text += names[rng() % names.size()];
          break;
        case 2:
          text += "nope";
          break;
        case 3:
          text += "\xC3\xA9";  // a word character: glues the words around it
          break;
        default:
          text += " ;\n(\xC2\xA0"[rng() % 5];
      }
    }
    std::map<std::string, long long> model;
    for (const auto& [b, e] : model::tokens(text)) ++model[text.substr(b, e - b)];
    const auto expectCounts = [&](const char* what) {
      for (std::uint32_t i = 0; i < names.size(); ++i) {
        const auto it = model.find(names[i]);
        ASSERT_EQ(index.tokens(i), it == model.end() ? 0 : it->second) << what << ": " << names[i];
      }
    };

    std::vector<std::uint32_t> touched;
    index.countTokens(text, 1, &touched);
    expectCounts("whole");
    std::map<std::uint32_t, long long> touches;
    for (const std::uint32_t id : touched) ++touches[id];
    for (const auto& [id, n] : touches) EXPECT_EQ(n, index.tokens(id)) << names[id];

    // Taken away in two parts split where no token spans, then counted again.
    const std::size_t half = tokenBoundaryNear(text, text.size() / 2, text.size());
    ASSERT_NE(half, std::string::npos);
    index.countTokens(std::string_view(text).substr(0, half), -1, nullptr);
    index.countTokens(std::string_view(text).substr(half), -1, nullptr);
    for (std::uint32_t i = 0; i < names.size(); ++i) ASSERT_EQ(index.tokens(i), 0) << names[i];

    // A recount is for the few names a seam makes: some of the first and of
    // the last, the others left at zero.
    std::vector<std::uint32_t> some;
    for (std::uint32_t id = 0; id < names.size(); id += 997) some.push_back(id);
    for (std::uint32_t id = static_cast<std::uint32_t>(names.size()) - 20; id < names.size(); ++id)
      some.push_back(id);
    index.recount(some, text);
    for (const std::uint32_t id : some) {
      const auto it = model.find(names[id]);
      EXPECT_EQ(index.tokens(id), it == model.end() ? 0 : it->second) << "recounted: " << names[id];
    }
  }
}

// A part of the first count moved into the sweep's index in the order of
// its ids gives back its pages behind the move: the names not yet moved
// keep their bytes, lengths, counts and states of either kind, across the
// chunks of the states and pages of the other tables, against a plain
// record of each.
TEST(NameIndex, GivingBackTheFrontKeepsEveryNameBehindIt) {
  for (const CountWidth width : {CountWidth::narrow, CountWidth::wide}) {
    SCOPED_TRACE(width == CountWidth::wide ? "wide" : "narrow");
    std::mt19937_64 rng(17);
    const std::vector<std::string> names = manyNames(40000, rng);
    NameIndex index(16, {}, width);
    std::vector<NameCounts> counts(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      bool added = false;
      const auto id = static_cast<std::uint32_t>(index.intern(names[i], added));
      const Kind kind = i % 3 == 0 ? Kind::vars : Kind::functions;
      index.state(kind, id).candidates.insert(2 * i);
      if (i % 5 == 0) index.state(otherKind(kind), id).declarations.insert(2 * i + 1);
      const long long n = static_cast<long long>(rng() % 1000);
      index.add(id, Counted::tokens, n);
      counts[i].tokens = n;
      if (kind == Kind::vars) {
        index.add(id, Counted::declaringVars, 1);
        index.add(id, Counted::effects, n % 2);
        counts[i].declaring[1] = 1;
        counts[i].effects = n % 2;
      }
    }
    std::size_t givenBack = 0;
    for (std::uint32_t id = 0; id < names.size(); ++id) {
      const Kind kind = id % 3 == 0 ? Kind::vars : Kind::functions;
      ASSERT_EQ(index.name(id), names[id]) << id;
      ASSERT_EQ(index.nameLength(id), names[id].size()) << id;
      const NameCounts have = index.counts(id);
      ASSERT_EQ(have.tokens, counts[id].tokens) << id;
      ASSERT_EQ(have.declaring[1], counts[id].declaring[1]) << id;
      ASSERT_EQ(have.effects, counts[id].effects) << id;
      ASSERT_EQ(index.state(kind, id).candidates.front([](std::size_t) { return true; }), 2 * id) << id;
      ASSERT_EQ(std::as_const(index).state(otherKind(kind), id).declarations.empty(), id % 5 != 0) << id;
      if (rng() % 500 == 0) {
        index.giveBackBelow(id + 1);
        givenBack = id + 1;
      }
    }
    EXPECT_GT(givenBack, std::size_t{30000});
  }
}

}  // namespace
}  // namespace sweep
