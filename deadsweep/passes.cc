// The removal passes at near-linear cost, giving exactly what walking the
// declarations anew after every cut gives (the reference model in the tests).
//
// What a walk decides depends on counts per name, not on where a declaration
// stands: a name is "bad" when the pass would cut at its declaration (or, in
// the var pass, fail there). So a walk's first cut is at the leftmost
// declaration of a bad name, and its start is the name's first candidate
// (keyword, blank, name) anywhere in the text. The pass counts once, over the
// whole text, the tokens (whole words) and candidates of each name, and the
// probe result of every declaring token; after each cut it recounts only a
// window around the seam, bounded by the nearest bytes that no word, keyword
// or look-back can span, and re-runs the probes whose path crossed the seam.
// A min-heap of bad names by first declaration gives the next cut.
#include "deadsweep/passes.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

#include "deadsweep/live_text.h"
#include "deadsweep/scans.h"
#include "deadsweep/text_scan.h"

namespace sweep {
namespace {

enum class Kind { functions, vars };

// What the probe of a declaring token says.
enum class Probe : unsigned char { none, noEffect, effect, fails };

// A byte that no token, candidate or keyword look-back can span: ASCII,
// outside the name class, and not the blank of "var " and "function ".
inline bool isHard(unsigned char b) { return b < 0x80 && !isNameByte(b) && b != ' '; }

struct CandidateState {
  std::uint32_t name = 0;
  std::size_t nameEnd = 0;  // position right after the name's last byte
  bool declaration = false;
  bool token = false;
  Probe probe = Probe::none;
  std::size_t decidedAt = 0;  // the byte that decided the probe, or the text size
};

struct NameState {
  std::string name;
  long long tokens = 0;                   // whole-word occurrences
  long long declaring = 0;                // of them, those after the keyword and blank
  long long effects = 0;                  // declaring ones whose probe sees a possible side effect
  long long failures = 0;                 // declaring ones whose probe meets the line-feed limit
  std::vector<std::size_t> candidates;    // positions, in order
  std::vector<std::size_t> declarations;  // positions of the candidates the scan yields
};

void insertSorted(std::vector<std::size_t>& v, std::size_t x) {
  v.insert(std::lower_bound(v.begin(), v.end(), x), x);
}

void eraseSorted(std::vector<std::size_t>& v, std::size_t x) {
  v.erase(std::lower_bound(v.begin(), v.end(), x));
}

// The live bytes of [from, to), and where each run of them stands.
struct Piece {
  std::string bytes;
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // (offset in bytes, position in the text)

  std::size_t positionOf(std::size_t offset) const {
    auto it = std::upper_bound(runs.begin(), runs.end(), std::make_pair(offset, SIZE_MAX));
    --it;
    return it->second + (offset - it->first);
  }
};

Piece livePiece(const LiveText& live, std::size_t from, std::size_t to) {
  Piece piece;
  std::size_t at = live.nextLive(from);
  while (at < to) {
    const auto next = live.dead.upper_bound(at);
    std::size_t end = next != live.dead.end() ? next->first : live.size();
    if (end > to) end = to;
    piece.runs.emplace_back(piece.bytes.size(), at);
    piece.bytes.append(live.text.substr(at, end - at));
    at = end < to ? live.nextLive(end) : to;
  }
  return piece;
}

// Max of the probes' decision positions per block of the text, as a segment
// tree, so that the probes whose path reaches a seam are found without
// looking at the others.
struct ProbeSpans {
  static constexpr unsigned kBlockBits = 12;
  std::size_t leaves = 1;
  std::vector<std::size_t> maxDecided;  // 0: no probe below

  explicit ProbeSpans(std::size_t textSize) {
    while (leaves < (textSize >> kBlockBits) + 1) leaves *= 2;
    maxDecided.assign(2 * leaves, 0);
  }
  void set(std::size_t block, std::size_t value) {
    std::size_t i = leaves + block;
    maxDecided[i] = value;
    for (i /= 2; i > 0; i /= 2) maxDecided[i] = std::max(maxDecided[2 * i], maxDecided[2 * i + 1]);
  }
  // Blocks up to `lastBlock` holding a probe decided at or after `at`.
  void blocksReaching(std::size_t at, std::size_t lastBlock, std::vector<std::size_t>& out) const {
    collect(1, 0, leaves, at, lastBlock, out);
  }

 private:
  void collect(std::size_t node, std::size_t lo, std::size_t hi, std::size_t at, std::size_t lastBlock,
               std::vector<std::size_t>& out) const {
    if (lo > lastBlock || maxDecided[node] < at || maxDecided[node] == 0) return;
    if (hi - lo == 1) {
      out.push_back(lo);
      return;
    }
    const std::size_t mid = (lo + hi) / 2;
    collect(2 * node, lo, mid, at, lastBlock, out);
    collect(2 * node + 1, mid, hi, at, lastBlock, out);
  }
};

struct PassState {
  Kind kind;
  std::string_view keyword;
  std::string prefix;  // keyword and blank
  LiveText live;
  RunLog& log;

  std::deque<NameState> names;  // a deque: the map's keys view the names in place
  std::unordered_map<std::string_view, std::uint32_t> ids;
  std::map<std::size_t, CandidateState> candidates;
  ProbeSpans spans;

  // Probe paths met in the current text: the result and deciding byte of a
  // path from a quote reached outside quotes. Valid for one generation, that
  // is until the next cut.
  struct Memo {
    std::uint64_t generation;
    Probe result;
    std::size_t decidedAt;
  };
  std::unordered_map<std::size_t, Memo> memo;
  std::uint64_t generation = 0;

  using Entry = std::pair<std::size_t, std::uint32_t>;  // first declaration, name
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  std::vector<std::uint32_t> touched;  // names whose verdict may have changed
  std::vector<std::size_t> dirtyBlocks;
  std::vector<std::size_t> visited;  // quotes one probe walk passed, for the memo

  PassState(Kind k, std::string_view text, RunLog& l)
      : kind(k),
        keyword(k == Kind::functions ? "function" : "var"),
        prefix(std::string(keyword) + ' '),
        live{text, {}},
        log(l),
        spans(text.size()) {}

  // --- names ---------------------------------------------------------------

  const std::uint32_t* find(std::string_view name) const {
    const auto it = ids.find(name);
    return it == ids.end() ? nullptr : &it->second;
  }

  std::uint32_t intern(std::string_view name, bool& added) {
    added = false;
    if (const std::uint32_t* id = find(name)) return *id;
    added = true;
    names.emplace_back();
    names.back().name = std::string(name);
    const auto id = static_cast<std::uint32_t>(names.size() - 1);
    ids.emplace(names.back().name, id);
    return id;
  }

  bool bad(const NameState& n) const {
    const long long uses = n.tokens - n.declaring;
    if (kind == Kind::functions) return n.declaring >= 2 || uses == 0;
    return n.failures > 0 || uses + n.effects == 0;
  }

  void pushIfBad(std::uint32_t id) {
    const NameState& n = names[id];
    if (!n.declarations.empty() && bad(n)) heap.emplace(n.declarations.front(), id);
  }

  void countTokens(std::string_view text, long long delta, bool touch) {
    forEachToken(text, [&](std::size_t b, std::size_t e) {
      if (const std::uint32_t* id = find(text.substr(b, e - b))) {
        names[*id].tokens += delta;
        if (touch) touched.push_back(*id);
      }
    });
  }

  // --- probes --------------------------------------------------------------

  // The probe of a declaring token whose name ends at `from`, over the live
  // text: a semicolon says no side effect, an opening parenthesis says one,
  // a line feed fails, all outside quotes; the end of the text says none.
  std::pair<Probe, std::size_t> walkProbe(std::size_t from) {
    visited.clear();
    QuoteTracker quotes;
    Probe result = Probe::noEffect;
    std::size_t decidedAt = live.size();
    for (LiveCursor c(live, from); !c.done(); c.advance()) {
      const unsigned char b = c.byte();
      if (quotes.openQuote == 0) {
        if (b == ';' || b == '(' || b == '\n') {
          result = b == ';' ? Probe::noEffect : b == '(' ? Probe::effect : Probe::fails;
          decidedAt = c.position();
          break;
        }
        if (b == '"' || b == '\'') {
          const auto m = memo.find(c.position());
          if (m != memo.end() && m->second.generation == generation) {
            result = m->second.result;
            decidedAt = m->second.decidedAt;
            break;
          }
          visited.push_back(c.position());
        }
      }
      quotes.outside(b);
    }
    for (const std::size_t at : visited) memo[at] = {generation, result, decidedAt};
    return {result, decidedAt};
  }

  void addProbeCounts(NameState& n, Probe p, long long delta) {
    if (p == Probe::effect) n.effects += delta;
    if (p == Probe::fails) n.failures += delta;
  }

  void markBlock(std::size_t position) { dirtyBlocks.push_back(position >> ProbeSpans::kBlockBits); }

  void refreshBlocks() {
    std::sort(dirtyBlocks.begin(), dirtyBlocks.end());
    dirtyBlocks.erase(std::unique(dirtyBlocks.begin(), dirtyBlocks.end()), dirtyBlocks.end());
    for (const std::size_t block : dirtyBlocks) {
      std::size_t max = 0;
      const auto end = candidates.lower_bound((block + 1) << ProbeSpans::kBlockBits);
      for (auto it = candidates.lower_bound(block << ProbeSpans::kBlockBits); it != end; ++it) {
        if (it->second.probe != Probe::none) max = std::max(max, it->second.decidedAt + 1);
      }
      spans.set(block, max);
    }
    dirtyBlocks.clear();
  }

  // --- candidates ----------------------------------------------------------

  void addCandidate(std::size_t position, CandidateState c) {
    NameState& n = names[c.name];
    insertSorted(n.candidates, position);
    if (c.declaration) insertSorted(n.declarations, position);
    if (c.token) {
      ++n.declaring;
      if (kind == Kind::vars) {
        std::tie(c.probe, c.decidedAt) = walkProbe(c.nameEnd);
        addProbeCounts(n, c.probe, 1);
        markBlock(position);
      }
    }
    touched.push_back(c.name);
    candidates.emplace(position, c);
  }

  void removeCandidate(std::map<std::size_t, CandidateState>::iterator it) {
    const CandidateState& c = it->second;
    NameState& n = names[c.name];
    eraseSorted(n.candidates, it->first);
    if (c.declaration) eraseSorted(n.declarations, it->first);
    if (c.token) --n.declaring;
    addProbeCounts(n, c.probe, -1);
    if (c.probe != Probe::none) markBlock(it->first);
    touched.push_back(c.name);
    candidates.erase(it);
  }

  // --- the pass --------------------------------------------------------------

  void start() {
    const std::string_view text = live.text;
    const std::vector<Candidate> found = findCandidates(text, prefix);
    std::vector<std::uint32_t> nameOf;
    nameOf.reserve(found.size());
    for (const Candidate& c : found) {
      bool added = false;
      nameOf.push_back(intern(text.substr(c.nameBegin, c.nameEnd - c.nameBegin), added));
    }
    countTokens(text, 1, false);
    for (std::size_t i = 0; i < found.size(); ++i) {
      const Candidate& c = found[i];
      addCandidate(c.begin, {nameOf[i], c.nameEnd, c.declaration, c.token, Probe::none, 0});
    }
    refreshBlocks();
    for (std::uint32_t id = 0; id < names.size(); ++id) pushIfBad(id);
    touched.clear();
  }

  // Cuts [s, e) and brings every count up to date.
  void cut(std::size_t s, std::size_t e) {
    // The window: from the last hard byte before the cut to the first one at
    // or after it. No token, candidate or look-back outside it changes.
    std::size_t from = 0;
    for (std::size_t p = live.previousLive(s); p != std::string_view::npos; p = live.previousLive(p)) {
      if (isHard(static_cast<unsigned char>(live.text[p]))) {
        from = p + 1;
        break;
      }
    }
    std::size_t to = live.size();
    for (LiveCursor c(live, e); !c.done(); c.advance()) {
      if (isHard(c.byte())) {
        to = c.position();
        break;
      }
    }

    const Piece before = livePiece(live, from, to);
    countTokens(before.bytes, -1, true);
    for (auto it = candidates.lower_bound(from); it != candidates.end() && it->first < to;) {
      const auto next = std::next(it);
      removeCandidate(it);
      it = next;
    }

    live.cut(s, e);
    ++generation;

    const Piece after = livePiece(live, from, to);
    countTokens(after.bytes, 1, true);
    std::vector<std::uint32_t> newNames;
    for (const Candidate& c : findCandidates(after.bytes, prefix)) {
      bool added = false;
      const std::uint32_t id =
          intern(std::string_view(after.bytes).substr(c.nameBegin, c.nameEnd - c.nameBegin), added);
      if (added) newNames.push_back(id);
      addCandidate(after.positionOf(c.begin),
                   {id, after.positionOf(c.nameEnd - 1) + 1, c.declaration, c.token, Probe::none, 0});
    }
    // A name first met at the seam: its tokens were not counted before.
    if (!newNames.empty()) {
      const std::string whole = live.liveBytes();
      for (const std::uint32_t id : newNames) {
        NameState& n = names[id];
        n.tokens = 0;
        forEachToken(whole, [&](std::size_t b, std::size_t en) {
          if (std::string_view(whole).substr(b, en - b) == n.name) ++n.tokens;
        });
      }
    }

    if (kind == Kind::vars) reprobeAcross(s, from);
    refreshBlocks();
    for (const std::uint32_t id : touched) pushIfBad(id);
    touched.clear();
  }

  // Runs again the probes of tokens before the window whose path reached the
  // seam at `s`: only they can see different bytes now.
  void reprobeAcross(std::size_t s, std::size_t windowStart) {
    refreshBlocks();
    std::vector<std::size_t> blocks;
    spans.blocksReaching(s + 1, windowStart >> ProbeSpans::kBlockBits, blocks);
    for (const std::size_t block : blocks) {
      const auto end = candidates.lower_bound(std::min(windowStart, (block + 1) << ProbeSpans::kBlockBits));
      for (auto it = candidates.lower_bound(block << ProbeSpans::kBlockBits); it != end; ++it) {
        CandidateState& c = it->second;
        if (c.probe == Probe::none || c.decidedAt < s) continue;
        NameState& n = names[c.name];
        addProbeCounts(n, c.probe, -1);
        std::tie(c.probe, c.decidedAt) = walkProbe(c.nameEnd);
        addProbeCounts(n, c.probe, 1);
        touched.push_back(c.name);
        markBlock(it->first);
      }
    }
  }

  [[noreturn]] void failAt(std::size_t position, std::string_view hit) {
    const std::size_t offset = live.currentOffset(position);
    live.appendCuts(log);
    failAtLineFeed(hit, offset);
  }

  std::string run() {
    start();
    for (;;) {
      while (!heap.empty()) {
        const auto [position, id] = heap.top();
        const NameState& n = names[id];
        if (!n.declarations.empty() && n.declarations.front() == position && bad(n)) break;
        heap.pop();
      }
      if (heap.empty()) break;
      const NameState& n = names[heap.top().second];
      const std::string hit = prefix + n.name;
      if (kind == Kind::vars && n.failures > 0) {
        for (const std::size_t position : n.candidates) {
          if (candidates.at(position).probe == Probe::fails) failAt(position, hit);
        }
      }
      if (kind == Kind::functions && n.declaring >= 2) {
        log.report += "multiple definitions of " + hit + "\n";
      }
      const std::size_t s = n.candidates.front();
      const std::size_t e = kind == Kind::functions
                                ? braceScanEnd(LiveCursor(live, s))
                                : statementScanEnd(LiveCursor(live, s), [&] { failAt(s, hit); });
      cut(s, e);
      log.report += hit + " was garbage\n";
    }
    std::string result = live.liveBytes();
    live.appendCuts(log);
    return result;
  }
};

}  // namespace

std::string doReplaceFunctions(std::string_view text, RunLog& log) {
  PassState pass(Kind::functions, text, log);
  return pass.run();
}

std::string doReplaceVars(std::string_view text, RunLog& log) {
  PassState pass(Kind::vars, text, log);
  return pass.run();
}

std::string sweepText(std::string_view text, RunLog& log) {
  // A pass that cuts nothing hands the next pass the text that the pass
  // before it ended on, where a pass of that kind found nothing: from there
  // on nothing changes, so the remaining passes are skipped.
  std::string current = doReplaceFunctions(text, log);
  std::size_t cutsBefore = log.cuts.size();
  current = doReplaceVars(current, log);
  if (log.cuts.size() == cutsBefore) return current;
  cutsBefore = log.cuts.size();
  current = doReplaceFunctions(current, log);
  if (log.cuts.size() == cutsBefore) return current;
  return doReplaceVars(current, log);
}

}  // namespace sweep
