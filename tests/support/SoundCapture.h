// Records what the test sound server's sink plays (its monitor, through
// parec), and lines a recording up against the samples that were played.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// The sink of the server that scripts/sound-server started (.ci/run does),
// as its environment names it; empty when there is none.
inline std::string TestSink() {
  const char* server = std::getenv("PULSE_SERVER");
  const char* sink = std::getenv("ORVELLO_TEST_SINK");
  if (server == nullptr || *server == '\0' || sink == nullptr) return "";
  return sink;
}

inline constexpr const char* kNoSoundServer =
    "no test sound server: PULSE_SERVER and ORVELLO_TEST_SINK are unset "
    "(eval \"$(scripts/sound-server start DIR)\" sets them; .ci/run does)";

// Interleaved 16-bit stereo samples of a file (a WAV's data from byte 44).
inline std::vector<std::int16_t> Samples(const std::string& bytes, std::size_t from = 0) {
  std::vector<std::int16_t> out((bytes.size() - std::min(from, bytes.size())) / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto lo = static_cast<std::uint8_t>(bytes[from + 2 * i]);
    const auto hi = static_cast<std::uint8_t>(bytes[from + 2 * i + 1]);
    out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
  }
  return out;
}

// parec recording the sink's monitor, raw, at the render's own format.
class SoundCapture {
 public:
  explicit SoundCapture(std::filesystem::path f) : file(std::move(f)) {
    const std::string monitor = TestSink() + ".monitor";
    pid = ::fork();
    if (pid == 0) {
      ::execlp("parec", "parec", "-d", monitor.c_str(), "--format=s16le", "--rate=44100",
               "--channels=2", "--raw", "--latency-msec=20", file.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The monitor sends silence while nothing plays: the first bytes show
    // that recording has begun, before anything is played.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < giveUp) {
      std::error_code ec;
      if (std::filesystem::file_size(file, ec) > 0 && !ec) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~SoundCapture() { Stop(); }
  SoundCapture(const SoundCapture&) = delete;
  SoundCapture& operator=(const SoundCapture&) = delete;

  // Waits for the tail to come through, stops recording and returns it.
  std::vector<std::int16_t> Stop() {
    if (pid > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
      pid = -1;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Samples(bytes);
  }

 private:
  std::filesystem::path file;
  pid_t pid = -1;
};

// Where played samples sit in a recording: the recording's first sounding
// frame is the played one's. Empty when they do not appear whole and
// unchanged; else the offset in samples.
inline std::string Unaligned(const std::vector<std::int16_t>& recorded,
                             const std::vector<std::int16_t>& played, std::size_t& offset) {
  auto firstSound = [](const std::vector<std::int16_t>& s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    return i / 2 * 2;
  };
  const std::size_t p = firstSound(played);
  const std::size_t r = firstSound(recorded);
  if (p == played.size()) return "the played samples are all silent";
  if (r == recorded.size()) return "the recording is all silent";
  if (r < p) return "the recording starts sounding before the played samples do";
  offset = r - p;
  if (recorded.size() < offset + played.size()) {
    return "the recording lacks the last " + std::to_string(offset + played.size() - recorded.size()) +
           " samples";
  }
  for (std::size_t i = 0; i < played.size(); ++i) {
    if (recorded[offset + i] != played[i]) {
      return "sample " + std::to_string(i) + " differs: recorded " +
             std::to_string(recorded[offset + i]) + ", played " + std::to_string(played[i]);
    }
  }
  return "";
}

}  // namespace testsupport
