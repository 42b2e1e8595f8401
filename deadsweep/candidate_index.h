// CandidateIndex: every candidate (keyword, blank, name) of the live text,
// per kind, in blocks by position, and per name where its candidates and its
// declarations stand, for the two questions a walk asks of a name: where its
// first declaration is (the walk's order) and where its first candidate is
// (the cut's start).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "deadsweep/character_rules.h"
#include "deadsweep/name_index.h"
#include "deadsweep/position_blocks.h"

namespace sweep {

// What the probe of a declaring var token says.
enum class Probe : unsigned char { none, noEffect, effect, fails };
// What the probe says where it meets `b` outside quotes: a semicolon ends it
// with no effect, an opening parenthesis with one, a line feed fails it;
// none for any other byte, on which it goes on.
constexpr Probe probeDecidedBy(unsigned char b) {
  return b == kSemicolon            ? Probe::noEffect
         : b == kOpeningParenthesis ? Probe::effect
         : b == kLineFeed           ? Probe::fails
                                    : Probe::none;
}

// One of these stands for every candidate of the text, so it is packed into
// two words of 32 bits: a file of `var a=1;` holds a candidate every 8
// bytes. The probe of a declaring var token walks from the candidate's
// keyword (its keyword, blank and name hold no byte the probe stops at) and
// keeps how many bytes on from there the byte that decided it lies; one that
// lies kFar or more bytes on is kept by the probes (VarProbes).
struct CandidateState {
  static constexpr std::uint32_t kFar = (std::uint32_t{1} << 24) - 1;
  std::uint32_t name = 0;
  std::uint32_t bits = 0;  // kind, declaration, token, probe; the decided distance above them

  static CandidateState of(Kind kind, std::uint32_t name, bool declaration, bool token) {
    return {.name = name,
            .bits = static_cast<std::uint32_t>(index(kind)) | (declaration ? kDeclaration : 0U) |
                    (token ? kToken : 0U)};
  }
  Kind kind() const { return (bits & kKind) != 0 ? Kind::vars : Kind::functions; }
  bool declaration() const { return (bits & kDeclaration) != 0; }
  bool token() const { return (bits & kToken) != 0; }
  Probe probe() const { return static_cast<Probe>((bits >> kProbeShift) & 3U); }
  // Bytes from the candidate to the byte that decided its probe, or kFar.
  std::uint32_t decidedAfter() const { return bits >> kDistanceShift; }
  void setProbe(Probe p, std::uint32_t decidedAfter) {
    bits =
        (bits & kFlags) | (static_cast<std::uint32_t>(p) << kProbeShift) | (decidedAfter << kDistanceShift);
  }

 private:
  static constexpr std::uint32_t kKind = 1U;
  static constexpr std::uint32_t kDeclaration = 2U;
  static constexpr std::uint32_t kToken = 4U;
  static constexpr std::uint32_t kFlags = kKind | kDeclaration | kToken;
  static constexpr unsigned kProbeShift = 3;
  static constexpr unsigned kDistanceShift = 8;
};
static_assert(sizeof(CandidateState) == 8);

struct CandidateIndex {
  using Blocks = PositionBlocks<CandidateState>;
  using Entry = Blocks::Entry;
  Blocks byKind[2];

  // For positions below `textSize`.
  explicit CandidateIndex(std::size_t textSize) : byKind{Blocks(textSize), Blocks(textSize)} {}

  Blocks& of(Kind kind) { return byKind[index(kind)]; }

  // Whether a candidate of `kind` named `id` (a declaration, with
  // `declaration`) stands at `position` now.
  bool stands(Kind kind, std::uint32_t id, bool declaration, std::size_t position) {
    const CandidateState* c = of(kind).find(position);
    return c != nullptr && c->name == id && (!declaration || c->declaration());
  }

  // The first declaration and the first candidate of `kind` named `id`,
  // whose state of that kind is `n`; it has one.
  std::size_t firstDeclaration(NameState& n, Kind kind, std::uint32_t id) {
    return n.declarations.front([&](std::size_t p) { return stands(kind, id, true, p); });
  }
  std::size_t firstCandidate(NameState& n, Kind kind, std::uint32_t id) {
    return n.candidates.front([&](std::size_t p) { return stands(kind, id, false, p); });
  }
  // Where all candidates of `kind` named `id` stand, in order.
  std::vector<std::size_t> allCandidates(const NameState& n, Kind kind, std::uint32_t id) {
    return n.candidates.all([&](std::size_t p) { return stands(kind, id, false, p); });
  }

  // Enters a candidate of `kind` at a position that holds none, `n` being
  // the state of that kind of its name.
  void enter(Kind kind, std::size_t position, const CandidateState& c, NameState& n) {
    n.candidates.insert(position);
    if (c.declaration()) n.declarations.insert(position);
    of(kind).insert(position, c);
  }

  // Takes out what a candidate that goes took part in, `n` being the state
  // of its kind of its name; the caller drops the entry. With `forGood`, no
  // candidate comes before the walk asks again, and the name's first
  // positions are dropped at once where they are this one.
  static void forget(const Entry& e, NameState& n, bool forGood = false) {
    const CandidateState& c = e.state;
    if (forGood) {
      n.candidates.erase(e.position);
      if (c.declaration()) n.declarations.erase(e.position);
    } else {
      n.candidates.erase();
      if (c.declaration()) n.declarations.erase();
    }
  }
};

}  // namespace sweep
