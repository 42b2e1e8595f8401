// runProgram: the road every run of both programs takes. Argument check,
// readTextFile, the program's passes, writeTextFile, exit status; a failure
// anywhere becomes the failure report on standard error and exit status 1,
// and the report lines the passes wrote reach standard output either way.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/report_lines.h"
#include "common/spare_pages.h"
#include "common/text_file.h"

namespace sweep {

// One stretch cut out of a text: `length` bytes at offset `at` of the text as
// it was right before the cut.
struct Cut {
  std::size_t at;
  std::size_t length;
};

// What passes leave besides their text: the report lines for standard output
// and, so that a failure can name a place in the file as read, the cuts made
// before it in the order they were made (passes that end well need not log
// their cuts); and the pages of the tables they are done with, which the
// write-back's copies take before fresh ones (writeCutText).
struct RunLog {
  ReportLines report;
  std::vector<Cut> cuts;
  SparePages spare;
};

// Maps an offset in the text after all of `cuts` back to the text before them.
std::size_t offsetBeforeCuts(const std::vector<Cut>& cuts, std::size_t at);

using Passes = std::function<std::string(std::string_view text, RunLog& log)>;
// Passes that only cut give their text back as the pieces of the text they
// were given that survive, in order: the new text is never built whole. The
// file is mapped where it can be rather than read (writeCutText), and only
// the bytes the write-back overwrites are copied aside.
using CuttingPasses = std::function<std::vector<std::string_view>(std::string_view text, RunLog& log)>;
// A pass that builds its new text in a buffer of its own. It checks the text
// for UTF-8 itself (failInvalidText), so the file is mapped where it can be
// rather than read, and the new text is written back from that buffer
// (writeBuiltText).
using BuildingPass = std::function<TextBuffer(std::string_view text, const std::string& path)>;

// Runs `passes` over the file named by argv[1]; argv[2] and later are ignored
// and no argument is an option. Returns the exit status, 0 or 1.
int runProgram(std::string_view programName, int argc, char** argv, const Passes& passes);
int runCuttingProgram(std::string_view programName, int argc, char** argv, const CuttingPasses& passes);
int runBuildingProgram(std::string_view programName, int argc, char** argv, const BuildingPass& pass);

}  // namespace sweep
