// The removal passes at near-linear cost, giving exactly what walking the
// declarations anew after every cut gives (the reference model in the tests).
//
// What a walk decides depends on counts per name, not on where a declaration
// stands: a name is "bad" when the pass would cut at its declaration (or, in
// the var pass, fail there). So a walk's first cut is at the leftmost
// declaration of a bad name, and its start is the name's first candidate
// (keyword, blank, name) anywhere in the text. The sweep (SweepState) counts
// once, over the whole text and for all four passes, the tokens and the
// candidates of each name and the probe result of every declaring var token,
// and brings them up to date at each cut; here a queue of bad names by first
// declaration (WalkQueue) gives each walk's cut. The text is never copied per cut:
// cuts are marked on the input, which is written out once at the end.
#include "deadsweep/passes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deadsweep/character_rules.h"
#include "deadsweep/cut_report.h"
#include "deadsweep/live_text.h"
#include "deadsweep/scans.h"
#include "deadsweep/sweep_state.h"
#include "deadsweep/walk_queue.h"

namespace sweep {
namespace {

// The walks of the passes over one sweep: which name the next walk cuts at,
// where its cut ends, and the report lines. A cut of a short declaration
// costs a few hundred instructions in all, so each step looks a name's state
// and counts up once and reads what it needs from them.
struct Walks {
  SweepState& sweep;
  RunLog& log;
  CutReport lines;              // written into the log's report at the end, or before a failure
  Kind pass = Kind::functions;  // the pass that is walking
  // Bad names by first declaration; an entry whose name is no longer bad,
  // or whose first declaration has moved, is dropped when it comes up.
  WalkQueue heap;
  std::uint32_t walking = 0;          // the name the walk cuts at
  NameState* walkingState = nullptr;  // its state of the walking pass's kind

  Walks(SweepState& s, RunLog& l) : sweep(s), log(l) {}

  // Whether the walking pass cuts (or, for vars, fails) at a name of these counts.
  bool bad(const NameCounts& n) const {
    const long long declaring = n.declaring[index(pass)];
    const long long uses = n.tokens - declaring;
    if (pass == Kind::functions) return declaring >= 2 || uses == 0;
    return n.failures > 0 || uses + n.effects == 0;
  }

  // Enters `id` if it is declared as the walking pass's kind and bad.
  void pushIfBad(std::uint32_t id) {
    // The counts first: they lie in one table by id, where a pass's start
    // reads them in order, and most names are not bad.
    if (!bad(sweep.names.counts(id))) return;
    const NameState& known = std::as_const(sweep.names).state(pass, id);
    if (known.declarations.empty()) return;
    // Declared as this kind, so `known` is the name's own state, not the
    // empty one handed out for a name that has none; the look-up of its
    // first declaration drops the positions that went.
    push(const_cast<NameState&>(known), id);
  }
  // Enters `id`, a bad name with a declaration of the walking pass's kind,
  // whose state is `n`.
  void push(NameState& n, std::uint32_t id) {
    const CandidateState* entry = nullptr;
    const std::size_t position = firstDeclaration(n, id, entry);
    heap.push({position, id});
    fresh = {position, id, &n, entry, cuts};
  }
  // The first declaration of `id`, whose state `n` holds one, as the
  // candidate index gives it, with its entry where the look-up found it
  // (it needs none where the name has one position).
  std::size_t firstDeclaration(NameState& n, std::uint32_t id, const CandidateState*& entry) {
    CandidateIndex::Blocks& blocks = sweep.candidates.of(pass);
    return n.declarations.front([&](std::size_t p) {
      const CandidateState* c = blocks.find(p);
      if (c == nullptr || c->name != id || !c->declaration()) return false;
      entry = c;
      return true;
    });
  }
  // The entry put in last, with its name's state. Taken out before the next
  // cut, it is still what it was (the name bad, its first declaration
  // there) and needs no second look: a walk that cuts one name after
  // another, or one name over and over, takes it at nearly every cut.
  struct Fresh {
    std::size_t position = 0;
    std::uint32_t id = NameTable::kMissing;
    NameState* state = nullptr;
    const CandidateState* entry = nullptr;  // its first declaration's, where the look-up found it
    std::size_t cutsBefore = 0;             // `cuts` when it was put in
  };
  Fresh fresh;
  std::size_t cuts = 0;  // made by the walks so far

  // The names whose verdict a cut may have changed.
  // A cut touches a name once per token and candidate of it in the window:
  // the same name comes many times in a row, and is looked at once. The
  // name the walk cut at comes for its token and again for its candidate,
  // with other names between: it is looked at once, through the state the
  // walk found it by (a cut takes no state away).
  void requeueTouched() {
    std::uint32_t last = NameTable::kMissing;
    bool walkingSeen = false;
    for (const std::uint32_t id : sweep.touched) {
      if (id == last) continue;
      last = id;
      if (id != walking) {
        pushIfBad(id);
      } else if (!walkingSeen) {
        walkingSeen = true;
        if (!walkingState->declarations.empty() && bad(sweep.names.counts(id))) push(*walkingState, id);
      }
    }
    sweep.touched.clear();
  }

  // The next walk's cut: the bad name whose first declaration comes first,
  // where its first candidate stands, with that candidate's entry where the
  // look-up found it (null where the name's one position needed none), and
  // its counts.
  struct Next {
    std::uint32_t id;
    NameState* state;
    std::size_t start;
    const CandidateState* first;
    NameCounts counts;
  };
  // Its entry goes: the cut takes its first candidate, which lists the name
  // among those touched, so it comes back if it is still bad. Kept, the
  // entries of a walk that goes backwards (a chain of names each used only
  // by the next) would stay under every new one. Says whether there is one,
  // filled in in `next`.
  bool nextCut(Next& next) {
    CandidateIndex::Blocks& blocks = sweep.candidates.of(pass);
    while (!heap.empty()) {
      const WalkQueue::Entry entry = heap.popSmallest();
      const std::size_t position = entry.first;
      const std::uint32_t id = entry.second;
      const NameCounts counts = sweep.names.counts(id);
      const bool asPut = fresh.cutsBefore == cuts && fresh.id == id && fresh.position == position;
      // Every queued name was declared as this kind when it was entered,
      // and a name's state is never taken away: the look-up makes none.
      NameState& n = asPut ? *fresh.state : sweep.names.state(pass, id);
      const CandidateState* declared = asPut ? fresh.entry : nullptr;  // the entry at `position`
      if (!asPut &&
          (n.declarations.empty() || !bad(counts) || firstDeclaration(n, id, declared) != position)) {
        continue;
      }
      // A declaration is a candidate: where the first declaration's entry
      // is known, the candidates' look-up takes it for that position.
      const CandidateState* first = nullptr;
      const std::size_t start = n.candidates.front([&](std::size_t p) {
        if (declared != nullptr && p == position) {
          first = declared;
          return true;
        }
        const CandidateState* c = blocks.find(p);
        if (c == nullptr || c->name != id) return false;
        first = c;
        return true;
      });
      next = Next{id, &n, start, first, counts};
      return true;
    }
    return false;
  }

  // Writes the report lines so far into the log, with the sweep's names.
  void writeReport() { lines.writeTo(log.report, sweep.names.ids.names); }

  [[noreturn]] void failAt(std::size_t position) {
    writeReport();
    const std::size_t offset = sweep.live.currentOffset(position);
    sweep.live.appendCuts(log);
    failAtLineFeed(std::string(prefixOf(pass)).append(sweep.names.name(walking)), offset);
  }

  // A var name with a failing probe fails at its first declaring token
  // whose probe fails, before any cut.
  void failAtFirstFailingProbe(std::uint32_t id) {
    const NameState& n = std::as_const(sweep.names).state(Kind::vars, id);
    for (const std::size_t position : sweep.candidates.allCandidates(n, Kind::vars, id)) {
      const CandidateState* c = sweep.candidates.of(Kind::vars).find(position);
      if (c != nullptr && c->probe() == Probe::fails) failAt(position);
    }
  }

  // The cut's end, from the candidate at `s` on (a live byte).
  std::size_t cutEnd(std::size_t s, const CandidateState* first) {
    if (pass == Kind::vars) {
      if (first == nullptr) first = sweep.candidates.of(Kind::vars).find(s);
      // A declaring token's probe walked the same bytes as the statement
      // scan, from the same fresh quotes (keyword, blank and name hold no
      // byte either stops at), and is kept up to date at every cut: where
      // it met a semicolon first, or the end, the scan stops there too.
      if (first != nullptr && first->token() && first->probe() == Probe::noEffect) {
        return endAfterLiveStop(sweep.live, sweep.probes.decidedAt(s, *first));
      }
      return statementScanEnd(LiveCursor(sweep.live, s), [&] { failAt(s); });
    }
    return liveBraceScanEnd(sweep.live, s);
  }

  // The var pass may cut the same name again and again, each statement
  // right after the one it cut: where the walks' cuts of `id` from its
  // cut [s, e) on form such a run, they are made as one, with a report line
  // each. Says whether they were.
  bool cutRun(std::uint32_t id, std::size_t s, std::size_t e) {
    // Most cuts of the var pass start no run: the bytes at the cut's end do
    // not begin as those at its start, with the keyword and name (their
    // first and last eight bytes, each read as one word; where the stretch
    // from either holds dead bytes, no run is looked for).
    const std::string_view text = sweep.live.text;
    const std::size_t head = prefixOf(Kind::vars).size() + sweep.names.nameLength(id);
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    if (e + std::max(head, kWord) > text.size()) return false;
    const auto word = [&](std::size_t at) {
      std::uint64_t w = 0;
      std::memcpy(&w, text.data() + at, kWord);
      return w;
    };
    const std::uint64_t kept = head >= kWord ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * head)) - 1;
    if (((word(s) ^ word(e)) & kept) != 0) return false;
    if (head > kWord && word(s + head - kWord) != word(e + head - kWord)) return false;
    std::size_t times = 1;
    const std::size_t end = sweep.quietRunEnd(id, s, e, heap.empty() ? SIZE_MAX : heap.top().first, times);
    if (times == 1) return false;
    sweep.cutRun(id, s, end);
    cuts += times;
    lines.add(id, Kind::vars, CutReport::Line::garbage, times);
    return true;
  }

  // One pass of `kind`: walk after walk until a walk finds nothing to cut.
  // Returns whether it cut anything.
  bool runPass(Kind kind) {
    pass = kind;
    sweep.beginPass(kind);
    heap.clear();
    // A text with no candidate of this kind has no name declared as it:
    // the var pass over a file of functions looks at none of their names.
    if (sweep.candidates.of(kind).size() != 0) {
      heap.reserve(sweep.names.size());
      for (std::uint32_t id = 0; id < sweep.names.size(); ++id) pushIfBad(id);
    }
    sweep.touched.clear();
    bool cutSome = false;
    Next next{};
    while (nextCut(next)) {
      walking = next.id;
      walkingState = next.state;
      if (kind == Kind::vars && next.counts.failures > 0) failAtFirstFailingProbe(next.id);
      if (kind == Kind::functions && next.counts.declaring[index(kind)] >= 2) {
        lines.add(next.id, kind, CutReport::Line::multipleDefinitions);
      }
      const std::size_t s = next.start;
      const std::size_t e = cutEnd(s, next.first);
      sweep.markReported(next.id);
      if (kind != Kind::vars || !cutRun(next.id, s, e)) {
        sweep.cut(s, e);
        ++cuts;
        lines.add(next.id, kind, CutReport::Line::garbage);
      }
      requeueTouched();
      cutSome = true;
    }
    return cutSome;
  }
};

// Runs `passes` on a sweep of `text` and gives the text they leave, as the
// pieces of the input that survive. The sweep's tables are gone before the
// report is written and the pieces are gathered: of a file that is mostly
// cut, each is as large. Those in pages of their own (the names' slots and
// states) are not given back to the system: the report's chunks and the
// write-back's copies take their pages, already the run's, before fresh
// ones, which cost the kernel a clearing each.
template <class Passes>
std::vector<std::string_view> survivingPieces(std::string_view text, RunLog& log, Passes&& passes) {
  LiveText live(text);
  NameBytes names;
  CutReport lines;
  {
    SweepState sweep(live);
    Walks walks(sweep, log);
    try {
      passes(walks);
    } catch (...) {
      walks.writeReport();  // the lines of the cuts made, as the walks left them
      throw;
    }
    // The names' bytes outlive the sweep, for the report.
    names = std::move(sweep.names.ids.names);
    lines = std::move(walks.lines);
    log.spare.add(std::move(sweep.names.ids.slots.memory));
    sweep.names.states.giveTo(log.spare);
    sweep.names.others.giveTo(log.spare);
  }
  // A report shorter than a chunk would leave most of its chunk's pages
  // unused, which the write-back's copy could have taken: it takes none.
  constexpr std::size_t kShortestLine = std::string_view("var x was garbage\n").size();
  if (lines.count * kShortestLine >= ReportLines::kChunk) log.report.spare = &log.spare;
  lines.writeTo(log.report, names);
  log.report.spare = nullptr;
  names = NameBytes();
  return live.livePieces();
}

}  // namespace

std::string doReplaceFunctions(std::string_view text, RunLog& log) {
  return joined(survivingPieces(text, log, [](Walks& walks) { walks.runPass(Kind::functions); }));
}

std::string doReplaceVars(std::string_view text, RunLog& log) {
  return joined(survivingPieces(text, log, [](Walks& walks) { walks.runPass(Kind::vars); }));
}

std::string sweepText(std::string_view text, RunLog& log) { return joined(sweepPieces(text, log)); }

std::vector<std::string_view> sweepPieces(std::string_view text, RunLog& log) {
  // A pass that cuts nothing hands the next pass the text that the pass
  // before it ended on, where a pass of that kind found nothing: from there
  // on nothing changes, so the remaining passes are skipped.
  return survivingPieces(text, log, [](Walks& walks) {
    walks.runPass(Kind::functions);
    if (walks.runPass(Kind::vars) && walks.runPass(Kind::functions)) walks.runPass(Kind::vars);
  });
}

}  // namespace sweep
