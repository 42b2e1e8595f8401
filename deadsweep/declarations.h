// findDeclarations: every place where "function" or "var" is followed by one
// blank and a name, scanned left to right without looking at the language:
// a keyword inside a comment, a string or a longer word counts too. The
// search as the rules state it, for the reference model in tests/models only
// (library sweep_deadsweep_rules): the fast passes find the same places with
// forEachCandidate of text_scan.h.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace sweep {

struct Declaration {
  std::size_t begin;      // offset of the keyword's first byte
  std::string_view hit;   // keyword, blank and name: "function foo"
  std::string_view name;  // the name alone: "foo"; never empty
};

// `keyword` is "function" or "var". The name is the longest run of name bytes
// after the blank; the scan resumes after it, so matches never overlap.
std::vector<Declaration> findDeclarations(std::string_view text, std::string_view keyword);

// Offset of the first place at or after `from` where `keyword` and a blank
// are followed by a name byte, and its declaration; npos when there is none.
Declaration nextDeclaration(std::string_view text, std::string_view keyword, std::size_t from);

}  // namespace sweep
