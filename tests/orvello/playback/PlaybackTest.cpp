// Playback on the test sound server: what is heard, from where, and stopping.
#include "orvello/playback/Playback.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "orvello/playback/DeviceChooser.h"
#include "support/SoundCapture.h"

namespace orvello {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A signal with no silent sample, so that any lost or repeated frame shows.
std::vector<std::int16_t> Signal(std::int64_t frames) {
  std::vector<std::int16_t> s(static_cast<std::size_t>(frames * 2));
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<std::int16_t>(static_cast<std::int64_t>(i * 7919 % 60000) - 30000);
    if (s[i] == 0) s[i] = 1;
  }
  return s;
}

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::TestSink().empty()) GTEST_SKIP() << testsupport::kNoSoundServer;
    dir = fs::temp_directory_path() / ("orvello-playback-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::unique_ptr<AudioOutput> open(const std::string& device) {
    std::string error;
    auto out = DeviceChooser::Open(device, error);
    EXPECT_NE(out, nullptr) << error;
    return out;
  }

  fs::path dir;
};

// Blocks of the render's size; the frames before the start frame (inside
// the second block) are not played, the rest plays whole, in real time.
TEST_F(PlaybackTest, PlaysFromTheStartFrameOnExactlyAndInRealTime) {
  constexpr std::int64_t kBlock = 8192;
  constexpr std::int64_t kStart = 12345;
  const std::vector<std::int16_t> signal = Signal(4 * kBlock);
  testsupport::SoundCapture capture(dir / "capture.raw");
  Playback playback(open("pulse:" + testsupport::TestSink()), kStart);
  const auto begun = Clock::now();
  for (std::int64_t b = 0; b < 4; ++b) {
    ASSERT_TRUE(playback.Play(signal.data() + b * kBlock * 2, kBlock)) << playback.Failure();
  }
  ASSERT_TRUE(playback.Finish()) << playback.Failure();
  const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
  EXPECT_EQ(playback.HeardFrame(), 4 * kBlock);

  const std::vector<std::int16_t> heard(signal.begin() + kStart * 2, signal.end());
  std::size_t offset = 0;
  EXPECT_EQ(testsupport::Unaligned(capture.Stop(), heard, offset), "");
  EXPECT_GE(seconds, static_cast<double>(4 * kBlock - kStart) / 44100.0);
}

// A stop request is seen within a piece; what was queued is dropped, so
// the rest of the block is never heard.
TEST_F(PlaybackTest, StopRequestEndsAtOnce) {
  constexpr std::int64_t kFrames = 3 * 44100;
  const std::vector<std::int16_t> signal = Signal(kFrames);
  testsupport::SoundCapture capture(dir / "capture.raw");
  Playback playback(open(""), 0);
  const auto begun = Clock::now();
  playback.stopRequested = [&] { return Clock::now() - begun > std::chrono::milliseconds(500); };
  EXPECT_FALSE(playback.Play(signal.data(), kFrames));
  const auto stopped = Clock::now();
  playback.Abort();
  EXPECT_LT(stopped - begun, std::chrono::milliseconds(500 + 200));
  EXPECT_FALSE(playback.Play(signal.data(), kFrames)) << "plays on after a stop";

  std::int64_t sounding = 0;
  for (std::int16_t s : capture.Stop()) sounding += s != 0 ? 1 : 0;
  EXPECT_GT(sounding, 0);
  EXPECT_LT(sounding, 2 * 44100) << "more than a second was heard after a stop at half a second";
}

TEST_F(PlaybackTest, UnknownDevicesNameWhatWasTried) {
  struct Case {
    const char* device;
    std::vector<std::string> named;
    const char* notTried;
  };
  const std::vector<Case> cases = {
      {"pulse:no_such_sink", {"PulseAudio", "sink \"no_such_sink\""}, "ALSA"},
      {"alsa:no_such_device", {"ALSA (device \"no_such_device\")"}, "PulseAudio"},
      {"no_such_thing", {"sink \"no_such_thing\"", "ALSA (device \"no_such_thing\")"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    std::string error;
    EXPECT_EQ(DeviceChooser::Open(c.device, error), nullptr);
    for (const std::string& n : c.named) EXPECT_NE(error.find(n), std::string::npos) << error;
    if (c.notTried != nullptr) {
      EXPECT_EQ(error.find(c.notTried), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace orvello
