// The seam window against a full recount: on random texts and random cuts,
// what the sweep keeps after a cut (the tokens and candidates it had, less
// those of the window as it was, plus those of the window as it is now)
// must be what a count of the whole new live text finds; so must the count
// of every word, kept the same way with the window that passes every word
// it counts, and with the long words the window's ends stand in joined. Every cut starts
// at a candidate's keyword and ends after an ASCII byte or at the end, as
// the passes' cuts do.
#include "deadsweep/seam_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/utf8.h"
#include "deadsweep/scans.h"
#include "deadsweep/word_character.h"
#include "deadsweep/word_counts.h"
#include "tests/models/live_positions.h"
#include "tests/models/text_scan_model.h"
#include "tests/random_javascript.h"

namespace sweep {
namespace {

// A candidate in pass positions: begin, kind, name end, name, declaration, token.
using Seen = std::tuple<std::size_t, int, std::size_t, std::string, bool, bool>;

// What a full count of the live text finds, in pass positions.
struct FullCount {
  std::map<std::string, long long> tokens;
  std::set<Seen> candidates;
};

FullCount countWhole(const LiveText& live) {
  FullCount out;
  const std::string bytes = live.liveBytes();
  const std::vector<std::size_t> at = model::livePositions(live);
  for (const auto& [b, e] : model::tokens(bytes)) ++out.tokens[bytes.substr(b, e - b)];
  for (const Kind kind : kKinds) {
    for (const Candidate& c : model::candidates(bytes, prefixOf(kind))) {
      out.candidates.emplace(at[c.begin], static_cast<int>(kind), at[c.nameEnd - 1] + 1,
                             bytes.substr(c.nameBegin, c.nameEnd - c.nameBegin), c.declaration, c.token);
    }
  }
  return out;
}

void addTokens(std::map<std::string, long long>& counts, std::string_view bytes, long long delta) {
  for (const auto& [b, e] : model::tokens(bytes)) counts[std::string(bytes.substr(b, e - b))] += delta;
}

// Counts of the tokens that can be names: a word longer than every name
// may be seen in part at a window's edge, and no name is counted in it.
std::map<std::string, long long> nameTokens(const std::map<std::string, long long>& counts,
                                            std::size_t longest) {
  std::map<std::string, long long> out;
  for (const auto& [token, n] : counts) {
    if (token.size() <= longest && n != 0) out[token] = n;
  }
  return out;
}

std::string show(const std::set<Seen>& seen) {
  std::string out;
  for (const auto& [begin, kind, nameEnd, name, declaration, token] : seen) {
    out += std::to_string(begin) + (kind == 0 ? " function " : " var ") + name + (declaration ? " d" : " s") +
           (token ? "t" : "") + "; ";
  }
  return out;
}

std::string longWordsText(std::mt19937_64& rng) {
  static const std::string kPieces[] = {"function ", "var ", "f",  "(",  ")",        "{",           "}",
                                        ";",         " ",    "\n", "=1", "\xc3\xa9", "\xe2\x80\x94"};
  std::string out;
  for (int i = 0, n = static_cast<int>(rng() % 40); i < n; ++i) {
    if (rng() % 3 == 0) {
      out.append(std::size_t{60} + rng() % 3 * 10, 'x').append(std::to_string(rng() % 3));
    } else {
      out += kPieces[rng() % std::size(kPieces)];
    }
  }
  return out;
}

// Where the window after a cut ends, by its rules over the live bytes
// gathered into one string: the fast walk goes over the dead stretches
// one look-up at a time instead.
std::pair<std::size_t, bool> windowEndOverLiveBytes(const LiveText& live, std::size_t e,
                                                    std::size_t longestName, bool shortcut) {
  const std::string bytes = live.liveBytes();
  const std::vector<std::size_t> at = model::livePositions(live);
  const std::size_t limit = longWordBound(longestName);
  std::size_t run = 0;
  std::size_t stop = std::string_view::npos;
  bool leftIsBlank = false;
  for (auto i = static_cast<std::size_t>(std::lower_bound(at.begin(), at.end(), e) - at.begin());
       i < bytes.size();) {
    const DecodedCodePoint d = decodeAt(bytes, i);
    if (d.codePoint == U' ') {
      if (leftIsBlank) return {at[i], false};
      leftIsBlank = true;
      run = 0;
      stop = std::string_view::npos;
      ++i;
      continue;
    }
    if (!wordCharacter(d.codePoint)) return {at[i], false};
    leftIsBlank = false;
    run += d.length;
    if (shortcut && run > limit) {
      if (stop == std::string_view::npos) stop = at[i];
      if (run > limit + kLongWordMargin) return {stop, true};
    }
    i += d.length;
  }
  return {live.size(), false};
}

TEST(SeamWindow, EndAgreesWithAWalkOverTheLiveBytes) {
  RandomJavaScript gen(5);
  std::mt19937_64 rng(23);
  for (int round = 0; round < 2000; ++round) {
    const std::string text = round % 2 == 1 ? longWordsText(rng) : gen.text();
    // Cuts keep characters whole: each starts at an ASCII byte and ends after one.
    std::vector<std::size_t> ascii;
    for (std::size_t p = 0; p < text.size(); ++p) {
      if (static_cast<unsigned char>(text[p]) < 0x80) ascii.push_back(p);
    }
    if (ascii.empty()) continue;
    LiveText live(text);
    for (int cuts = 0; cuts < 8; ++cuts) {
      const std::size_t a = ascii[rng() % ascii.size()];
      const std::size_t b = ascii[rng() % ascii.size()];
      if (a != b) live.cut(std::min(a, b), std::max(a, b) + 1);
      for (int q = 0; q < 6; ++q) {
        const std::size_t e = rng() % 4 == 0 ? 0 : ascii[rng() % ascii.size()] + 1;
        const std::size_t longest = std::size_t{1} + rng() % 3 * 30;
        for (const bool shortcut : {false, true}) {
          ASSERT_EQ(windowEnd(live, e, longest, shortcut), windowEndOverLiveBytes(live, e, longest, shortcut))
              << "text [" << text << "] live [" << live.liveBytes() << "] from " << e << " longest "
              << longest << (shortcut ? " shortcut" : "");
        }
      }
    }
  }
}

TEST(SeamWindow, AgreesWithAFullRecountOnRandomCuts) {
  RandomJavaScript gen(99);
  std::mt19937_64 rng(17);
  int failures = 0;
  for (int round = 0; round < 3000 && failures == 0; ++round) {
    // Every fourth round, words longer than the window passes whole, glued
    // to one another and to keywords, so that windows begin and end inside
    // them, and names longer than any word whose copy is counted.
    const std::string text = round % 4 == 3 ? longWordsText(rng) : gen.text() + gen.text();
    LiveText live(text);
    FullCount kept = countWhole(live);
    std::size_t longest = 0;
    for (const Seen& c : kept.candidates) longest = std::max(longest, std::get<3>(c).size());
    // Every other round, every word's count is kept too.
    const bool everyWord = round % 2 == 1;
    WordCounts words;
    if (everyWord) words.make(live);
    SeamWindow window;
    for (int cuts = 0; cuts < 12 && !kept.candidates.empty(); ++cuts) {
      // From a random candidate, through the brace scan's end or a random
      // ASCII byte after its name.
      auto pick = kept.candidates.begin();
      std::advance(pick, static_cast<long>(rng() % kept.candidates.size()));
      const std::size_t s = std::get<0>(*pick);
      std::size_t e = braceScanEnd(LiveCursor(live, s));
      if (rng() % 2 == 0) {
        std::vector<std::size_t> ends;
        live.forEachLive(std::get<2>(*pick), live.size(), [&](std::size_t b, std::size_t en) {
          for (std::size_t p = b; p < en; ++p) {
            if (static_cast<unsigned char>(text[p]) < 0x80) ends.push_back(p + 1);
          }
        });
        if (!ends.empty()) e = ends[rng() % ends.size()];
      }
      window.around(live, s, e, everyWord ? std::max(longest, WordCounts::kLongest) : longest);
      if (everyWord) words.add(window.before.bytes, -1);

      // What the sweep keeps: the window's tokens and candidates taken away...
      addTokens(kept.tokens, window.before.bytes, -1);
      for (const std::pair<std::size_t, std::size_t>& stretch : window.stretches) {
        std::erase_if(kept.candidates, [&](const Seen& c) {
          return std::get<0>(c) >= stretch.first && std::get<0>(c) < stretch.second;
        });
      }
      live.cut(s, e);
      // ...and those of the window as it is now added.
      addTokens(kept.tokens, window.after.bytes, 1);
      if (everyWord) {
        words.add(window.after.bytes, 1);
        words.cutLongWords(window, live);
      }
      const Piece& after = window.after;
      for (const Kind kind : kKinds) {
        for (const Candidate& c : window.found[index(kind)]) {
          const std::string name(after.bytes.substr(c.nameBegin, c.nameEnd - c.nameBegin));
          kept.candidates.emplace(after.positionOf(c.begin), static_cast<int>(kind),
                                  after.positionOf(c.nameEnd - 1) + 1, name, c.declaration, c.token);
        }
      }

      const FullCount whole = countWhole(live);
      const std::string where = "round " + std::to_string(round) + " text [" + text + "] cut [" +
                                std::to_string(s) + ", " + std::to_string(e) + ") live [" + live.liveBytes() +
                                "]";
      if (kept.candidates != whole.candidates) {
        ++failures;
        ADD_FAILURE() << where << "\n  kept " << show(kept.candidates) << "\n  whole "
                      << show(whole.candidates);
        break;
      }
      if (nameTokens(kept.tokens, longest) != nameTokens(whole.tokens, longest)) {
        ++failures;
        ADD_FAILURE() << where << ": token counts differ";
        break;
      }
      if (everyWord) {
        // The long words kept, where they stand, against those of the text.
        std::map<std::size_t, std::pair<std::size_t, std::size_t>> standing;  // start -> (end, length)
        const std::string bytes = live.liveBytes();
        const std::vector<std::size_t> at = model::livePositions(live);
        for (std::size_t i = 0; i < bytes.size();) {
          // Runs of word characters, whatever they hold.
          const std::size_t begin = i;
          for (DecodedCodePoint d = decodeAt(bytes, i); i < bytes.size() && wordCharacter(d.codePoint);
               d = decodeAt(bytes, i)) {
            i += d.length;
          }
          if (i - begin > WordCounts::kLongest) standing[at[begin]] = {at[i - 1] + 1, i - begin};
          if (i == begin) i += decodeAt(bytes, i).length;
        }
        std::map<std::size_t, std::pair<std::size_t, std::size_t>> keptLong;
        for (const auto& [start, w] : words.longWordsKept().byStart) {
          keptLong[start] = {w.end, w.length};
          EXPECT_EQ(w.hash,
                    LongWords::hashOf(bytes.substr(
                        static_cast<std::size_t>(std::lower_bound(at.begin(), at.end(), start) - at.begin()),
                        w.length)))
              << where << ": the hash of the long word at " << start;
        }
        if (keptLong != standing) {
          ++failures;
          std::string shown;
          for (const auto& [start, w] : keptLong)
            shown +=
                std::to_string(start) + "-" + std::to_string(w.first) + "/" + std::to_string(w.second) + " ";
          shown += " whole: ";
          for (const auto& [start, w] : standing)
            shown +=
                std::to_string(start) + "-" + std::to_string(w.first) + "/" + std::to_string(w.second) + " ";
          ADD_FAILURE() << where << ": long words kept " << shown;
          break;
        }
        std::map<std::string, long long> counted = whole.tokens;
        for (const auto& [token, n] : kept.tokens) counted.try_emplace(token, 0);  // and those now gone
        for (const auto& [token, n] : counted) {
          if (words.of(live, token) != n) {
            ++failures;
            ADD_FAILURE() << where << ": word " << token << " counted " << words.of(live, token)
                          << ", stands " << n;
            break;
          }
        }
      }
      // Names first met at the seam are counted whole by the sweep.
      for (const Seen& c : kept.candidates) longest = std::max(longest, std::get<3>(c).size());
      kept.tokens = whole.tokens;
    }
  }
}

}  // namespace
}  // namespace sweep
