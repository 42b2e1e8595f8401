// The live text in chunks, as the names that wait and the word counts read
// it, against the live bytes gathered whole: on random texts with random
// cuts (long runs and non-ASCII characters among them) and chunk sizes from
// one byte to more than the text, the chunks hold the live bytes in order,
// each ends where no token spans, their tokens are the live text's, and
// each byte's position is where it stands. Then the word counts, made from
// the chunks and kept from each cut's window, against a whole count.
#include "deadsweep/word_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/models/live_positions.h"
#include "tests/models/text_scan_model.h"
#include "tests/random_javascript.h"

namespace sweep {
namespace {

// Cuts a random stretch that starts and ends next to ASCII bytes, so that
// no character straddles a dead stretch, as every cut of the passes does.
void cutAtRandom(LiveText& live, std::mt19937_64& rng) {
  std::vector<std::size_t> ascii;
  live.forEachLive(0, live.size(), [&](std::size_t b, std::size_t e) {
    for (std::size_t p = b; p < e; ++p) {
      if (static_cast<unsigned char>(live.text[p]) < 0x80) ascii.push_back(p);
    }
  });
  if (ascii.size() < 2) return;
  const std::size_t a = ascii[rng() % ascii.size()];
  const std::size_t b = ascii[rng() % ascii.size()];
  live.cut(std::min(a, b), std::max(a, b) + 1);
}

std::map<std::string, long long> tokenCounts(std::string_view bytes) {
  std::map<std::string, long long> out;
  for (const auto& [b, e] : model::tokens(bytes)) ++out[std::string(bytes.substr(b, e - b))];
  return out;
}

TEST(LiveChunks, HoldTheLiveBytesSplitWhereNoTokenSpans) {
  RandomJavaScript gen(51);
  std::mt19937_64 rng(53);
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    for (int i = 0; i < 6; ++i) text += gen.text();
    LiveText live(text);
    const int cuts = static_cast<int>(rng() % 8);
    for (int c = 0; c < cuts; ++c) cutAtRandom(live, rng);
    const std::string bytes = live.liveBytes();
    const std::vector<std::size_t> at = model::livePositions(live);
    const std::map<std::string, long long> whole = tokenCounts(bytes);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{40}, std::size_t{1} << 20}) {
      const std::string where =
          "round " + std::to_string(round) + " chunk " + std::to_string(chunk) + " live [" + bytes + "]";
      std::string joined;
      std::map<std::string, long long> counted;
      bool placesAgree = true;
      bool endsAtBounds = true;
      Piece piece;
      forEachLiveChunk(
          live, piece,
          [&](const Piece& p) {
            if (p.bytes.empty()) {
              endsAtBounds = false;
              return;
            }
            const auto last = static_cast<unsigned char>(p.bytes.back());
            const bool isLast = joined.size() + p.bytes.size() == bytes.size();
            if (!isLast && (last >= 0x80 || isNameByte(last))) endsAtBounds = false;
            for (std::size_t i = 0; i < p.bytes.size(); ++i) {
              if (p.positionOf(i) != at[joined.size() + i]) placesAgree = false;
            }
            joined += p.bytes;
            for (const auto& [token, n] : tokenCounts(p.bytes)) counted[token] += n;
          },
          chunk);
      ASSERT_EQ(joined, bytes) << where;
      ASSERT_TRUE(endsAtBounds) << where;
      ASSERT_TRUE(placesAgree) << where;
      ASSERT_EQ(counted, whole) << where;
    }
  }
}

// Long live runs beside many short ones: the gathered bytes go out with the
// first word of a long run, and the run is passed where it stands.
TEST(LiveChunks, PassLongRunsWhereTheyStand) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "var a" + std::to_string(i) + " = b" + std::to_string(i) + ";\n";
  const std::size_t lines = text.size();
  for (int i = 0; i < 100; ++i) text += std::string(99, 'w') + " ";
  text += "tail";
  LiveText live(text);
  for (std::size_t p = 0; p + 100 < lines; p += 97) live.cut(p + 3, p + 9);
  const std::string bytes = live.liveBytes();
  const std::vector<std::size_t> at = model::livePositions(live);
  std::string joined;
  std::size_t inPlace = 0;
  bool placesAgree = true;
  Piece piece;
  forEachLiveChunk(
      live, piece,
      [&](const Piece& p) {
        if (p.bytes.data() >= text.data() && p.bytes.data() < text.data() + text.size()) ++inPlace;
        for (std::size_t i = 0; i < p.bytes.size(); ++i) {
          if (p.positionOf(i) != at[joined.size() + i]) placesAgree = false;
        }
        joined += p.bytes;
      },
      4096);
  EXPECT_EQ(joined, bytes);
  EXPECT_TRUE(placesAgree);
  EXPECT_EQ(inPlace, 1u);
}

TEST(WordCounts, AgreeWithAWholeCountAfterRandomCuts) {
  RandomJavaScript gen(57);
  std::mt19937_64 rng(59);
  for (int round = 0; round < 1000; ++round) {
    const std::string text = gen.text() + gen.text() + gen.text();
    LiveText live(text);
    for (int c = 0; c < 4; ++c) cutAtRandom(live, rng);
    WordCounts words;
    words.make(live);
    const std::string bytes = live.liveBytes();
    for (const auto& [token, n] : tokenCounts(bytes)) {
      ASSERT_EQ(words.of(live, token), n)
          << "round " << round << " word " << token << " live [" << bytes << "]";
    }
    EXPECT_EQ(words.of(live, "neverThere"), 0);
    EXPECT_EQ(words.of(live, std::string(100, 'q')), 0);
  }
}

}  // namespace
}  // namespace sweep
