// A folder of its own for each test that runs the built program.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testsupport {

// An empty folder named for the suite's kind, this process and the running
// test, so that tests run side by side never share one.
inline std::filesystem::path FreshTestDir(const std::string& kind) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("orvello-" + kind + "-" + std::to_string(::getpid()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace testsupport
