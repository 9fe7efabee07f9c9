// Tests of the engine's log hook.
#include "orvello/mlog/MLog.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvello {
namespace {

// Installs a capturing hook, prints through it, then removes it and checks that a line goes to
// standard error with a newline added.
TEST(MLogTest, HookReceivesLinesAndEmptyHookRestoresStandardError) {
  std::vector<std::string> lines;
  MLog::SetFunc([&lines](const std::string& l) { lines.push_back(l); });
  MLog::Print("first");
  MLog::Print("second");
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));

  // The hook refers to a local vector, so it must not outlive this test.
  MLog::SetFunc(nullptr);
  ::testing::internal::CaptureStderr();
  MLog::Print("to stderr");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n");
  EXPECT_EQ(lines.size(), 2u);
}

}  // namespace
}  // namespace orvello
