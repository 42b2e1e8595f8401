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

#include <cstdint>
#include <optional>
#include <string>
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
// where its cut ends, and the report lines.
struct Walks {
  SweepState& sweep;
  RunLog& log;
  CutReport lines;              // written into the log's report at the end, or before a failure
  Kind pass = Kind::functions;  // the pass that is walking
  // Bad names by first declaration; an entry whose name is no longer bad,
  // or whose first declaration has moved, is dropped when it comes up.
  WalkQueue heap;
  std::uint32_t walking = 0;  // the name the walk cuts at

  Walks(SweepState& s, RunLog& l) : sweep(s), log(l) {}

  const NameState& state(std::uint32_t id) const { return std::as_const(sweep.names).state(pass, id); }
  bool declared(std::uint32_t id) const { return !state(id).declarations.empty(); }
  std::size_t firstDeclaration(std::uint32_t id) {
    return sweep.candidates.firstDeclaration(sweep.names.state(pass, id), pass, id);
  }

  // Whether the walking pass cuts (or, for vars, fails) at this name.
  bool bad(std::uint32_t id) const {
    const NameCounts n = sweep.names.counts(id);
    const long long declaring = n.declaring[index(pass)];
    const long long uses = n.tokens - declaring;
    if (pass == Kind::functions) return declaring >= 2 || uses == 0;
    return n.failures > 0 || uses + n.effects == 0;
  }

  void pushIfBad(std::uint32_t id) {
    if (declared(id) && bad(id)) heap.push({firstDeclaration(id), id});
  }
  // The names whose verdict a cut may have changed.
  // A cut touches a name once per token and candidate of it in the window:
  // the same name comes many times in a row, and is looked at once.
  void requeueTouched() {
    std::uint32_t last = NameTable::kMissing;
    for (const std::uint32_t id : sweep.touched) {
      if (id != last) pushIfBad(id);
      last = id;
    }
    sweep.touched.clear();
  }

  // The bad name whose first declaration comes first, if there is one.
  // Its entry goes: the cut takes its first candidate, which lists the name
  // among those touched, so it comes back if it is still bad. Kept, the
  // entries of a walk that goes backwards (a chain of names each used only
  // by the next) would stay under every new one.
  std::optional<std::uint32_t> nextBadName() {
    while (!heap.empty()) {
      const auto [position, id] = heap.top();
      heap.pop();
      if (declared(id) && bad(id) && firstDeclaration(id) == position) return id;
    }
    return std::nullopt;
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
    for (const std::size_t position : sweep.candidates.allCandidates(state(id), Kind::vars, id)) {
      const CandidateState* c = sweep.candidates.of(Kind::vars).find(position);
      if (c != nullptr && c->probe() == Probe::fails) failAt(position);
    }
  }

  // The cut for the name `id`: from its first candidate through the end
  // its pass's scan finds.
  std::pair<std::size_t, std::size_t> cutExtent(std::uint32_t id) {
    const std::size_t s = sweep.candidates.firstCandidate(sweep.names.state(pass, id), pass, id);
    const LiveCursor from(sweep.live, s);
    const std::size_t e =
        pass == Kind::functions ? braceScanEnd(from) : statementScanEnd(from, [&] { failAt(s); });
    return {s, e};
  }

  // One pass of `kind`: walk after walk until a walk finds nothing to cut.
  // Returns whether it cut anything.
  bool runPass(Kind kind) {
    pass = kind;
    sweep.beginPass(kind);
    heap.clear();
    heap.reserve(sweep.names.size());
    for (std::uint32_t id = 0; id < sweep.names.size(); ++id) pushIfBad(id);
    sweep.touched.clear();
    bool cutSome = false;
    while (const std::optional<std::uint32_t> id = nextBadName()) {
      walking = *id;
      if (kind == Kind::vars && sweep.names.counts(*id).failures > 0) failAtFirstFailingProbe(*id);
      if (kind == Kind::functions && sweep.names.counts(*id).declaring[index(kind)] >= 2) {
        lines.add(*id, kind, CutReport::Line::multipleDefinitions);
      }
      const auto [s, e] = cutExtent(*id);
      sweep.cut(s, e);
      requeueTouched();
      cutSome = true;
      lines.add(*id, kind, CutReport::Line::garbage);
    }
    return cutSome;
  }
};

// Runs `passes` on a sweep of `text` and gives the text they leave, as the
// pieces of the input that survive. The sweep's tables are gone before the
// report is written and the pieces are gathered: of a file that is mostly
// cut, each is as large.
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
  }
  lines.writeTo(log.report, names);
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
