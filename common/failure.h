// Failure: the one exception type of both programs. It is raised where a
// problem is detected and caught only by runProgram, which turns it into the
// failure report on standard error and exit status 1.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>

namespace sweep {

enum class FailureKind {
  missingArgument,
  fileError,
  invalidText,
  inputLimit,
};

struct Failure : std::exception {
  FailureKind kind;
  // The complete report line, or for an input-limit failure the part after
  // "path:line:column: ", since only runProgram knows the path and the
  // original text that the place refers to.
  std::string message;
  // For an input-limit failure: the byte offset of the place in the text the
  // pass was working on.
  std::optional<std::size_t> offset;

  Failure(FailureKind k, std::string m, std::optional<std::size_t> at = std::nullopt)
      : kind(k), message(std::move(m)), offset(at) {}
  const char* what() const noexcept override { return message.c_str(); }
};

}  // namespace sweep
