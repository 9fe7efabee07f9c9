// Tests of the comment pass.
#include <string>

#include <gtest/gtest.h>

#include "MMLTestSupport.h"

namespace orvello {
namespace {

using testing::expectTextPass;
using testing::TextCase;
using testing::warningLine;

TEST(MMLCommentTest, CommentsAndBackQuotes) {
  const TextCase cases[] = {
      {"c/*x*/d", "cd", ""},
      {"c/*x/*y*/d", "cd", ""},  // no nesting: the first "*/" closes
      {"c*/d", "c*/d", warningLine(2)},
      {"c/*d", "c/*d", warningLine(15, "1:2")},
      {"c/**/d", "cd", ""},
      {"c/*/d", "c/*/d", warningLine(15, "1:2")},  // the "*" of "/*" does not start "*/"
      {"c/*x\ny*/d/*z*/e", "cde", ""},
      // The scan goes on where the comment was: the "*/" after it stays.
      {"c/*x*/*/d", "c*/d", warningLine(2)},
      // A removed comment does not join its neighbours into a new mark.
      {"//*x*/*d", "/*d", ""},
      // A "*/" without a start stays, and its "/" may open a comment.
      {"*/*x*/d", "*d", warningLine(2)},
      {"*/c*/", "*/c*/", warningLine(2) + warningLine(2)},
      {"a`xyz`b", "ab", ""},
      {"a`xyzb", "a`xyzb", ""},
      {"a`x`b`y`c`z", "abc`z", ""},
      // Comments go first: a back quote inside a comment does not count.
      {"a/*`*/b`c`d", "abd", ""},
      {"a`/*`b*/c", "a`c", ""},
      {"ド/*レ*/ミ", "ドミ", ""},
  };
  expectTextPass(cases, [](MML& m, const std::string& t) { m.processComment(m.processIncludes(t)); });
}

}  // namespace
}  // namespace orvello
