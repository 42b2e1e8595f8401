// The reference passes, walk by walk: each walk judges the declarations left
// to right on the current text and stops at its first cut; the next walk
// starts on the text that the cut left.
#include "tests/models/reference_passes.h"

#include "deadsweep/character_rules.h"
#include "deadsweep/declarations.h"
#include "deadsweep/rule_scans.h"
#include "deadsweep/word_occurrences.h"

namespace sweep::reference {
namespace {

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Cuts [start, end) out of `text`, logs it with its report line.
std::string cut(std::string_view text, std::size_t start, std::size_t end, std::string_view hit,
                RunLog& log) {
  std::string next;
  next.reserve(text.size() - (end - start));
  next.append(text.substr(0, start));
  next.append(text.substr(end));
  log.report.append(hit);
  log.report.append(" was garbage\n");
  log.cuts.push_back({start, end - start});
  return next;
}

// One walk of the function pass: the text after its first cut, or nothing
// to cut.
bool cutFirstUnusedFunction(std::string& text, RunLog& log) {
  for (const Declaration& d : findDeclarations(text, keywordOf(Kind::functions))) {
    long long definitions = 0;
    long long uses = 0;
    for (const WordOccurrence& o : findWordOccurrences(text, d.name)) {
      if (endsWith(o.pre, prefixOf(Kind::functions))) {
        ++definitions;
      } else {
        ++uses;
      }
    }
    if (definitions > 1) {
      log.report.append("multiple definitions of ");
      log.report.append(d.hit);
      log.report.append("\n");
    }
    if (uses != 0 && definitions <= 1) continue;
    const std::size_t start = removalStart(text, d.hit);
    const std::size_t end = functionRemovalEnd(text, start);
    text = cut(text, start, end, d.hit, log);
    return true;
  }
  return false;
}

bool cutFirstUnusedVar(std::string& text, RunLog& log) {
  for (const Declaration& d : findDeclarations(text, keywordOf(Kind::vars))) {
    long long uses = 0;
    for (const WordOccurrence& o : findWordOccurrences(text, d.name)) {
      const std::string_view prefix = prefixOf(Kind::vars);
      if (!endsWith(o.pre, prefix) || hasPossibleSideEffect(o.post, d.hit, o.begin - prefix.size())) ++uses;
    }
    if (uses != 0) continue;
    const std::size_t start = removalStart(text, d.hit);
    const std::size_t end = statementRemovalEnd(text, start, d.hit);
    text = cut(text, start, end, d.hit, log);
    return true;
  }
  return false;
}

}  // namespace

std::string replaceFunctions(std::string_view text, RunLog& log) {
  std::string current(text);
  while (cutFirstUnusedFunction(current, log)) {
  }
  return current;
}

std::string replaceVars(std::string_view text, RunLog& log) {
  std::string current(text);
  while (cutFirstUnusedVar(current, log)) {
  }
  return current;
}

std::string sweepText(std::string_view text, RunLog& log) {
  std::string current = replaceFunctions(text, log);
  current = replaceVars(current, log);
  current = replaceFunctions(current, log);
  return replaceVars(current, log);
}

}  // namespace sweep::reference
