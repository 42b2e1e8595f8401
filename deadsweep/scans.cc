// The line-feed failure of the var pass.
#include "deadsweep/scans.h"

namespace sweep {

// Must throw: statementScanEnd and hasPossibleSideEffect have no return after calling it, and
// would otherwise scan on into the next line for their semicolon.
void failAtLineFeed(std::string_view hit, std::size_t at) {
  throw Failure(FailureKind::inputLimit,
                "'" + std::string(hit) +
                    "' reaches the end of its line before a ';' or '(' outside quotes, so deadsweep cannot "
                    "tell where the statement ends; the file was not changed: end the statement with ';' on "
                    "that line",
                at);
}

}  // namespace sweep
