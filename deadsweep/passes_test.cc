// Whole passes: what is cut, what stays, the report lines and their order,
// and the line-feed limit.
#include "deadsweep/passes.h"

#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"

namespace sweep {
namespace {

// Runs small source texts through the function pass, the var pass or the whole sweep, and compares
// the resulting text and report exactly. A table row picks its entry point with a Run value, which
// apply() turns into the call and check() judges against a fresh RunLog. Inputs that must fail
// take another path: their rows carry an offset instead of an output, and the test catches the
// Failure itself. Report lines are compared as one string, so their order is tested along with
// their wording.
enum class Run { functions, vars, sweep };

// The tables fill this by position, so reordering the fields would silently swap input, output and
// report, which share one type.
struct Row {
  const char* what;
  Run run;
  std::string input;
  std::string output;
  // The whole expected report, with a line feed after each line; empty means the pass must print
  // nothing.
  std::string report;
};

std::string apply(Run run, std::string_view text, RunLog& log) {
  switch (run) {
    case Run::functions:
      return doReplaceFunctions(text, log);
    case Run::vars:
      return doReplaceVars(text, log);
    // Leaves the switch for the return below, so that the function ends in a return whatever value
    // it is given. With no default label, compilers can warn when a new Run value is not handled.
    case Run::sweep:
      break;
  }
  return sweepText(text, log);
}

// Both expectations are non-fatal: a wrong text still gets its report compared, and the rows after
// it still run.
void check(const Row& r) {
  RunLog log;
  // Has to come before the report is read, since this call is what fills the log.
  EXPECT_EQ(apply(r.run, r.input, log), r.output) << r.what;
  EXPECT_EQ(log.report.str(), r.report) << r.what;
}

TEST(FunctionPass, Table) {
  // A cut takes the line feed right after the closing brace but not the indentation before
  // `function`: in the second row the two spaces stay and end up in front of `b();`. With "\r\n"
  // after the brace, neither character goes.
  const Row rows[] = {
      {"nothing to do", Run::functions, "var x = 1; x;", "var x = 1; x;", ""},
      {"unused, own line, indentation joins the next line", Run::functions,
       "a();\n  function foo() { return 1; }\nb();\n", "a();\n  b();\n", "function foo was garbage\n"},
      {"used in a call, a string, a comment, a property, recursion", Run::functions,
       "function a(){} a();\nfunction b(){} 'b';\nfunction c(){} // c\nfunction d(){} o.d;\nfunction e(){ "
       "e(); }\n",
       "function a(){} a();\nfunction b(){} 'b';\nfunction c(){} // c\nfunction d(){} o.d;\nfunction e(){ "
       "e(); }\n",
       ""},
      {"only inside longer identifiers", Run::functions, "function foo(){}\nfoobar(); my_foo;",
       "foobar(); my_foo;", "function foo was garbage\n"},
      {"a comment counts as one more definition; the cut starts there", Run::functions,
       "// function foo\nfunction foo() {}\nfoo();", "// foo();",
       "multiple definitions of function foo\nfunction foo was garbage\n"},
      {"chain: the callee goes after its only caller", Run::functions,
       "function a(){ b(); }\nfunction b(){}\n", "", "function a was garbage\nfunction b was garbage\n"},
      {"defined twice, unused", Run::functions, "function f(){}\nfunction f(){}\n", "",
       "multiple definitions of function f\nfunction f was garbage\nfunction f was garbage\n"},
      {"defined twice, used: the last stays", Run::functions, "function f(){ 1 }\nfunction f(){ 2 }\nf();",
       "function f(){ 2 }\nf();", "multiple definitions of function f\nfunction f was garbage\n"},
      {"defined three times, used", Run::functions, "function f(){1}\nfunction f(){2}\nfunction f(){3}\nf();",
       "function f(){3}\nf();",
       "multiple definitions of function f\nfunction f was garbage\n"
       "multiple definitions of function f\nfunction f was garbage\n"},
      {"foo after foobar, only foobar used", Run::functions,
       "function foobar(){}\nfunction foo(){}\nfoobar();", "function foobar(){}\nfoobar();",
       "function foo was garbage\n"},
      {"a brace in quotes", Run::functions, "function f(){ '}' }\nx", "x", "function f was garbage\n"},
      {"braces never balance: through the end", Run::functions, "function f(){ { }\nx();", "",
       "function f was garbage\n"},
      {"carriage return and line feed stay", Run::functions, "function f(){}\r\nx", "\r\nx",
       "function f was garbage\n"},
      {"named function expression", Run::functions, "var f = function g() { };", "var f = ;",
       "function g was garbage\n"},
      {"apostrophe in a comment hides the closing brace", Run::functions,
       "function f() { // don't\n}\nvar s = 'x';\n", "", "function f was garbage\n"},
      {"a var of the same name protects the function", Run::functions, "function f(){}\nvar f;",
       "function f(){}\nvar f;", ""},
      {"the cut starts inside the longer word before the declaration", Run::functions, "xfunction foo(){}\n",
       "x", "function foo was garbage\n"},
  };
  for (const Row& r : rows) check(r);
}

TEST(VarPass, Table) {
  // In the xvar row, `var xva` is first found at offset 5, inside `xvar`. Cutting through the
  // semicolon at 12 leaves `var x var xva; xvar;`, where x is now declared and unused. Its cut
  // takes the second `var xva` along, so xva is reported once.
  const Row rows[] = {
      {"unused", Run::vars, "var x = 5;\ny();", "y();", "var x was garbage\n"},
      {"a call keeps it", Run::vars, "var x = f();\n", "var x = f();\n", ""},
      {"a list goes whole", Run::vars, "var a = 1, b = 2;\nb;", "b;", "var a was garbage\n"},
      {"a later initialiser's call keeps the list", Run::vars, "var a = 1, b = g();\n",
       "var a = 1, b = g();\n", ""},
      {"semicolon in quotes", Run::vars, "var s = 'a;b';\n", "", "var s was garbage\n"},
      {"semicolon in a comment ends it", Run::vars, "var a = 1 // x; y\n;", " y\n;", "var a was garbage\n"},
      {"at the end of the text, no semicolon", Run::vars, "x;\nvar y = 1", "x;\n", "var y was garbage\n"},
      {"declared twice, unused", Run::vars, "var v = 1;\nvar v = 2;\n", "",
       "var v was garbage\nvar v was garbage\n"},
      {"for loop", Run::vars, "for (var i = 0; i < n; i++) {}", "for (var i = 0; i < n; i++) {}", ""},
      {"the cut starts inside xvar and leaves a new declaration", Run::vars, "var xvar xva; var xva; xvar;",
       " xvar;", "var xva was garbage\nvar x was garbage\n"},
      {"a function of the same name protects the var", Run::vars, "var f = 1;\nfunction f(){}",
       "var f = 1;\nfunction f(){}", ""},
  };
  for (const Row& r : rows) check(r);
}

TEST(Sweep, PassesDependOnEachOther) {
  // Longer than any name declared in its row's input. Cutting f6 then joins it to `function`,
  // which declares a name of 25 + 8 = 33 letters; the same word stood before g, but became kLong +
  // "Z" when g was cut, so no use is left.
  const std::string kLong(25, 'L');
  // The passes run functions, vars, functions, vars. In the second row they remove nothing, then
  // c, then h, then a; g loses its last use in the fourth and stays. In the last row, cutting x
  // leaves `'\'(;`: the backslash now escapes the closing quote, the parenthesis falls inside the
  // string, and s no longer counts as having a call.
  const Row rows[] = {
      {"a var used only in a removed function goes in the var pass", Run::sweep,
       "var x = 1;\nfunction f(){ x; }\n", "", "function f was garbage\nvar x was garbage\n"},
      {"a function whose last use goes in the fourth pass stays", Run::sweep,
       "function g(){}\nvar a = g;\nfunction h(){ a; }\nvar c = h;\n", "function g(){}\n",
       "var c was garbage\nfunction h was garbage\nvar a was garbage\n"},
      {"a seam merges tokens into a new use", Run::sweep, "abfunction f(){}c;\nfunction abc(){}",
       "abc;\nfunction abc(){}", "function f was garbage\n"},
      {"a name formed at a seam counts only the words that stand: x0y0's use went with g", Run::sweep,
       "var a0function h0(){}b0 = 1;\nfunction g(){ x0y0; }\nvar x0function f0(){}y0 = 1;\na0b0;\n",
       "var a0b0 = 1;\na0b0;\n",
       "function h0 was garbage\nfunction g was garbage\nfunction f0 was garbage\nvar x0y0 was garbage\n"},
      {"a word longer than the longest name, next to a cut, is counted whole once every word is", Run::sweep,
       "var a0function h0(){}b0 = 1;\na0b0;\n" + kLong + "function g(){}Z;\nvar function f6(){}" + kLong +
           "function = 1;\n",
       "var a0b0 = 1;\na0b0;\n" + kLong + "Z;\n",
       "function h0 was garbage\nfunction g was garbage\nfunction f6 was garbage\nvar " + kLong +
           "function was garbage\n"},
      {"a quote escaped across the seam", Run::sweep, "var s = '\\var x=1;'(;", "",
       "var x was garbage\nvar s was garbage\n"},
  };
  for (const Row& r : rows) check(r);
}

TEST(VarPass, LineFeedLimit) {
  struct FailRow {
    const char* what;
    std::string input;
    // Counted in the text as it stands at the failure, not in the input: in the last row `var b`
    // began at 11, but removing the 11 characters of a's line moved it to 0. In the second row
    // nothing was cut, so it is 3 + 11 = 14.
    std::size_t offset;
    std::string report;  // lines printed before the failure
  };
  const FailRow rows[] = {
      {"no semicolon before the line ends, even when used", "var x = 5\nx;", 0, ""},
      {"the second declaring occurrence fails while counting", "x;\nvar x = 1;\nvar x = 2\n", 14, ""},
      {"an object literal over several lines", "var o = {\n  a: 1 };\n", 0, ""},
      {"fails after an earlier removal", "var a = 1;\nvar b = 2\nb;", 0, "var a was garbage\n"},
  };
  for (const FailRow& r : rows) {
    // Declared outside the try block so that the handler can still read what was reported before
    // the throw.
    RunLog log;
    try {
      doReplaceVars(r.input, log);
      // Reached only when nothing was thrown; without it, a row that wrongly succeeds would pass
      // unnoticed.
      ADD_FAILURE() << r.what << ": no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.kind, FailureKind::inputLimit) << r.what;
      EXPECT_EQ(f.offset, r.offset) << r.what;
      EXPECT_EQ(log.report.str(), r.report) << r.what;
    }
  }
}

// The quoted `var b = 1` meets a line feed before a semicolon and would fail if judged on its own.
// The cut for a comes first and skips the quoted text, line feed included, to the last semicolon,
// so b is gone before it can fail, and neither b nor c is reported.
TEST(VarPass, RemovalThatTakesAFailingStatementWithItIsNoFailure) {
  RunLog log;
  EXPECT_EQ(doReplaceVars("var a = 1, c = 'var b = 1\n';", log), "");
  EXPECT_EQ(log.report.str(), "var a was garbage\n");
}

}  // namespace
}  // namespace sweep
