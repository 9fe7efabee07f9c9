// The output file written on a thread: every byte in its place, and no failure lost.
#include "orvello2wav/BackgroundFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvello {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return v;
}

// Writes of every size, across the first megabyte and many pieces, with
// stretches of zeros (left as holes) between and at the end, and patches
// written back at the start (as the WAV sizes are; one of zeros over
// written bytes), land in order.
TEST(BackgroundFileTest, WritesAndSeeksLeaveEveryByteInItsPlace) {
  const fs::path path = fs::temp_directory_path() / ("orvello-bgfile-" + std::to_string(::getpid()));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::vector<std::uint8_t> want;
  {
    BackgroundFile file(fd);
    // Size 0 stands for a stretch of zeros of 32768 bytes, 1 for 5000.
    const std::size_t sizes[] = {44, 1, 32768, 0, 700000, 32768, 5, 0, 0, 1 << 20, 300000, 1, 32768, 3};
    std::uint8_t seed = 0;
    for (int round = 0; round < 4; ++round) {
      for (const std::size_t n : sizes) {
        const auto bytes = n > 1 ? pattern(n, ++seed) : std::vector<std::uint8_t>(n == 0 ? 32768 : 5000);
        ASSERT_EQ(file.Write(bytes.data(), bytes.size()), "");
        want.insert(want.end(), bytes.begin(), bytes.end());
      }
    }
    const std::vector<std::uint8_t> zeros(32768);
    ASSERT_EQ(file.Write(zeros.data(), zeros.size()), "");  // the file ends in a hole
    want.insert(want.end(), zeros.begin(), zeros.end());
    const auto patch = pattern(8, 200);
    for (const std::int64_t at : {4, 40}) {
      ASSERT_EQ(file.Seek(at), "");
      ASSERT_EQ(file.Write(patch.data(), 4), "");
      std::copy(patch.begin(), patch.begin() + 4, want.begin() + at);
    }
    ASSERT_EQ(file.Seek(100), "");
    ASSERT_EQ(file.Write(zeros.data(), 5000), "");  // zeros over written bytes are written
    std::fill(want.begin() + 100, want.begin() + 5100, 0);
    EXPECT_EQ(file.Close(), "");
    EXPECT_EQ(file.Close(), "");
    EXPECT_NE(file.Write(patch.data(), 1), "");
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> got{std::istreambuf_iterator<char>(in), {}};
  fs::remove(path);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

// A full device fails every write: the first megabyte's at once, the
// thread's from a later write or the close, never silently.
TEST(BackgroundFileTest, FailuresOfTheThreadComeBackFromALaterCall) {
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  BackgroundFile file(fd);
  const auto block = pattern(32768, 1);
  EXPECT_EQ(file.Write(block.data(), block.size()), "write: No space left on device");
  std::size_t written = block.size();
  while (written <= (std::size_t{1} << 20)) {
    file.Write(block.data(), block.size());
    written += block.size();
  }
  // Past the first megabyte: the failure shows on some later call.
  std::vector<std::string> reports;
  for (int i = 0; i < 64; ++i) reports.push_back(file.Write(block.data(), block.size()));
  ASSERT_EQ(file.Seek(0), "");  // Seek keeps a failure for the next write
  reports.push_back(file.Write(block.data(), block.size()));
  reports.push_back(file.Close());
  int failures = 0;
  for (const std::string& r : reports) {
    if (r.empty()) continue;
    EXPECT_EQ(r, "write: No space left on device");
    ++failures;
  }
  EXPECT_GE(failures, 1);
  EXPECT_EQ(reports.back(), "write: No space left on device");  // the last piece's
}

}  // namespace
}  // namespace orvello
