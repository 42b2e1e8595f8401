// SweepState: the input with its cuts marked, and for both kinds of
// declaration all that a walk asks of it, kept up to date at every cut of
// either pass, so that the four passes share one count of the whole text:
// the names with their token counts (NameIndex), the candidates
// (CandidateIndex) and the probes of the declaring var tokens (VarProbes).
// A cut takes the window's tokens out by where they stand (TokenStore),
// recounts only its seam's window (SeamWindow) and re-runs only the
// probes whose path crossed the seam; the names whose verdict may have
// changed are left in `touched` for the walk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "deadsweep/candidate_index.h"
#include "deadsweep/live_text.h"
#include "deadsweep/name_index.h"
#include "deadsweep/seam_window.h"
#include "deadsweep/token_store.h"
#include "deadsweep/var_probes.h"
#include "deadsweep/word_counts.h"

namespace sweep {

struct PagesAhead;

// A token of a seam's words, at [begin, end) of them, and the id the table
// gave it (or none).
struct SeamToken {
  std::size_t begin;
  std::size_t end;
  std::uint32_t id;
};

struct SweepState {
  LiveText& live;  // outlives the sweep, whose tables go before the result is gathered

  // Generated code declares a function for every hundred or so bytes, and
  // far fewer distinct var names (a loop variable in every function); the
  // tables are first sized by that, and grow past it where needed.
  static constexpr std::size_t kBytesPerName = 128;
  static constexpr std::size_t kBytesPerVarName = 1024;
  NameIndex names;
  CandidateIndex candidates;
  VarProbes probes;
  std::vector<std::uint32_t> touched;  // names whose verdict may have changed
  TokenStore tokenPlaces;              // while it is kept, where the names' tokens stand
  bool quietSeams = true;              // off, every cut reads its seam's window (for the tests)

  // Counts the whole text (first_count.cc).
  explicit SweepState(LiveText& text);
  // For the tests: counts it on this thread with the var candidates split
  // as the two threads split them, in stretches of `stretch` bytes from the
  // front and the back from about `takenFrom` on (npos: none taken), then
  // what lies from about `takenAgainFrom` up to it (npos: nothing).
  struct Splits {
    std::size_t stretch;
    std::size_t takenFrom;
    std::size_t takenAgainFrom = static_cast<std::size_t>(-1);
  };
  SweepState(LiveText& text, const Splits& splits);

  // Cuts [s, e), which starts at a candidate's keyword and ends after an
  // ASCII byte or at the end, and brings every count up to date: once a
  // pass has begun, the count of a name first met at the seam only when the
  // walks of that pass can ask for it (LateNames).
  void cut(std::size_t s, std::size_t e);
  // Makes the cut if no token, candidate or look-back can span its seam, with
  // no look at the seam's bytes, and says whether it did (quiet_seam.cc).
  bool cutAtQuietSeam(std::size_t s, std::size_t e);
  // The walks of the var pass cut `id`, with no use and no effect, from
  // its first candidate `s` to `e`; the next other name they may cut at
  // stands at `until` or later. Gives the end of the run of cuts of `id`
  // they would make one after another from `s`, which cut as one leave
  // what they leave, and in `times` how many (quiet_seam.cc).
  std::size_t quietRunEnd(std::uint32_t id, std::size_t s, std::size_t e, std::size_t until,
                          std::size_t& times);
  // Cuts such a run, [s, e), of `id`, taking its tokens and candidates in
  // one go.
  void cutRun(std::uint32_t id, std::size_t s, std::size_t e);
  // Starts the walks of a pass of `kind`: the names that wait are counted,
  // and from here on a name first met at a seam waits until a cut declares
  // it as this kind.
  void beginPass(Kind kind);
  const LateNames& lateNames() const { return late; }
  // Marks `id` as a name the walks cut at, before the cut: its report line
  // keeps its id, which a name formed at a seam may then never take. Once
  // a cut, not in the loop that takes its candidates out, where the test
  // cost the quiet cut a sixth of its instructions.
  void markReported(std::uint32_t id) {
    if (id >= reported.size()) reported.resize(std::max<std::size_t>(names.size(), 2 * reported.size()));
    reported[id] = true;
  }

 private:
  SeamWindow window;  // room kept from one cut to the next
  // The kind of the pass that walks; before a pass begins, every name is
  // counted as soon as it is met.
  std::optional<Kind> walking;
  bool heapsGivenBack = false;  // once, as the second pass begins
  LateNames late;               // names first met at a seam, and what counts them
  // The candidates of the window that went, per kind, in order: most come
  // back where they were, and keep their names' ids without a look-up, and
  // their probes where the cut left the bytes they read as they were.
  struct Gone {
    std::size_t position;
    CandidateState state;
    bool back;                 // it came back as it was
    NameTable::Hashed slotOf;  // its name's hash, its slot asked for (or a zero head)
  };
  std::vector<Gone> gone[2];
  struct Coming {  // a candidate of the window as the cut leaves it
    std::size_t position;
    CandidateState state;
    bool asItWas;         // the same as the one that went from there
    std::size_t nameEnd;  // where its name ends in the window's bytes after the cut
  };
  std::vector<Coming> coming;
  // The names of the window that the table does not hold, which take the
  // ids of names that go for good (`freed`): of a name with no token,
  // candidate or count left, only a report line needs the bytes.
  struct NewName {
    std::size_t coming;  // its candidate in `coming`
    std::string_view bytes;
    NameTable::Hashed hashed;
  };
  std::vector<NewName> newNames;
  std::vector<NameTable::Hashed> seamHashes[2];  // of the window's candidates that meet the seam
  std::vector<SeamToken> seamTokens;             // looked up at this cut's seam
  struct Freed {
    std::uint32_t id;
    NameTable::Hashed hashed;  // of its name (or a zero head)
  };
  std::vector<Freed> freed;
  // The cut's window holds a candidate whose name meets the seam: a name
  // the table does not hold may come, which takes the id of one that goes.
  bool seamMayFormNames = false;
  std::vector<bool> reported;  // by id: the walks cut at it, and its report line keeps its id
  bool nothingLeftOf(std::uint32_t id) const;
  Gone* goneAt(Kind kind, std::size_t position, std::size_t nameEnd, std::size_t nameBegin,
               const Candidate& c);

  // Enters a candidate of `kind` that a cut's window found, and probes it if
  // it is a declaring var token (unless `c` comes with its probe, kept from
  // before the cut); its name is marked for the walk to look at again. The
  // first count enters its candidates in order of position on its own.
  void addCandidate(Kind kind, std::size_t position, CandidateState c, std::size_t nameEnd);
  // The probe of a declaring var token of the window whose name ends at
  // `nameEnd` of its bytes after the cut, where it decides before any quote
  // in those bytes or the few live ones after them: most do, a few bytes on.
  std::optional<std::pair<Probe, std::size_t>> probeInWindow(std::size_t nameEnd) const;
  // A candidate of the window that goes, maybe to come back; and what one
  // that does not come back took part in.
  void noteGone(const CandidateIndex::Entry& e);
  void forgetCandidate(const Gone& g, bool forGood = false);

  // The first count, on one thread or two (first_count.cc), with the
  // names' tables first sized from a sample of the text's candidates.
  SweepState(LiveText& text, const ExpectedNames& expected, const Splits* splits = nullptr);
  void countWholeText(const ExpectedNames& expected, const Splits* splits);
  void enterInParts(const ExpectedNames& expected, const Splits* splits);
  void keepTokenPlacesIfTheyFit();
  void refreshProbeSpans();
  template <class Count>
  void countAndPlace(std::string_view part, std::size_t offset, Count* aside, TokenStore::Appender& places);
  void mergeNames(Kind kind, NameIndex& part, CandidateIndex::Blocks& blocks);
};

}  // namespace sweep
