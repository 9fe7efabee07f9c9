// Hostile pieces: each one runs through the built orvello2wav with --fast in
// a temporary directory. Whatever the text, the program must end by itself
// with status 0 and a valid WAV that holds the whole piece (or the largest
// whole number of chunks a WAV file can describe), within bounded memory.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kProgram = std::string(ORVELLO_BINARY_DIR) + "/orvello2wav";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A hang guard, not a performance figure: a sanitizer build runs the same
// program several times slower.
const std::chrono::seconds kHangGuard{kSanitized ? 300 : 60};
// Peak resident memory of the child. Only meaningful without a sanitizer,
// whose shadow memory and quarantine dwarf the program's own.
constexpr std::int64_t kMemoryLimitKiB = 1024 * 1024;
constexpr rlim_t kAddressSpaceCap = rlim_t{4} << 30;

constexpr std::size_t kHeaderBytes = 44;
constexpr std::int64_t kChunkBytes = 32768;
constexpr std::int64_t kBytesPerSecond = 176400;
// The largest whole number of chunks whose RIFF size (data + 36) fits 32 bits.
constexpr std::int64_t kMaxDataBytes = (std::int64_t{0xFFFFFFFF} - 36) / kChunkBytes * kChunkBytes;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::uint32_t U32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

std::uint16_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                    (static_cast<std::uint8_t>(b[at + 1]) << 8));
}

std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The "Total time" duration back in milliseconds: "0s", "250ms", "1.5s",
// "1m0s", "1h2m3.25s".
std::optional<std::int64_t> ParseDuration(const std::string& text) {
  std::smatch m;
  if (std::regex_match(text, m, std::regex(R"((\d+)ms)"))) return std::stoll(m[1]);
  if (!std::regex_match(text, m, std::regex(R"((?:(\d+)h)?(?:(\d+)m)?(\d+)(?:\.(\d+))?s)"))) {
    return std::nullopt;
  }
  std::int64_t ms = 0;
  if (m[1].matched) ms += std::stoll(m[1]) * 3600000;
  if (m[2].matched) ms += std::stoll(m[2]) * 60000;
  ms += std::stoll(m[3]) * 1000;
  if (m[4].matched) {
    const std::string frac = (m[4].str() + "000").substr(0, 3);
    ms += std::stoll(frac);
  }
  return ms;
}

struct Outcome {
  bool finished = false;  // ended by itself within the hang guard
  int status = -1;        // exit status, or -1 if killed by a signal
  std::int64_t maxRssKiB = 0;
  std::string err;
  std::string header;           // the first 44 bytes of the WAV
  std::int64_t wavBytes = 0;    // length of the whole WAV
};

struct Case {
  const char* name;
  std::function<std::string()> text;
  // Streams the WAV through a pipe instead of writing a file: for pieces
  // that fill the largest WAV a file can hold.
  bool stream = false;
};

// Test names show the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HostileInput : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("orvello-hostile-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  Outcome Run(const std::string& piece, bool stream) {
    {
      std::ofstream out(dir / "piece.orv", std::ios::binary);
      out << piece;
    }
    std::array<int, 2> pipeFds{-1, -1};
    if (stream && ::pipe(pipeFds.data()) != 0) ADD_FAILURE() << std::strerror(errno);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(99);
      if (!kSanitized) {
        // A safety net well above the limit tested: a regression fails
        // here instead of taking the machine's memory.
        const rlimit cap{kAddressSpaceCap, kAddressSpaceCap};
        ::setrlimit(RLIMIT_AS, &cap);
      }
      if (std::freopen("stderr.txt", "w", stderr) == nullptr) ::_exit(98);
      if (stream) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execl(kProgram.c_str(), kProgram.c_str(), "--fast", "--force", "--stdout", "piece.orv",
                static_cast<char*>(nullptr));
      } else {
        // --force: bytes that do not look like text reach the engine too.
        ::execl(kProgram.c_str(), kProgram.c_str(), "--fast", "--force", "piece.orv",
                static_cast<char*>(nullptr));
      }
      ::_exit(97);
    }
    Outcome o;
    if (child < 0) {
      ADD_FAILURE() << "fork: " << std::strerror(errno);
      return o;
    }
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    if (stream) {
      ::close(pipeFds[1]);
      std::vector<char> buf(1 << 20);
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = ::read(pipeFds[0], buf.data(), buf.size());
        if (n <= 0) break;
        if (o.header.size() < kHeaderBytes) {
          o.header.append(buf.data(),
                          std::min<std::size_t>(static_cast<std::size_t>(n),
                                                kHeaderBytes - o.header.size()));
        }
        o.wavBytes += n;
      }
      ::close(pipeFds[0]);
    }
    int status = 0;
    rusage usage{};
    for (;;) {
      const pid_t done = ::wait4(child, &status, WNOHANG, &usage);
      if (done == child) {
        o.finished = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(child, SIGKILL);
        ::wait4(child, &status, 0, &usage);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.maxRssKiB = usage.ru_maxrss;  // KiB on Linux
    o.err = Slurp(dir / "stderr.txt");
    if (!stream) {
      const std::string wav = Slurp(dir / "piece.wav");
      o.header = wav.substr(0, std::min(wav.size(), kHeaderBytes));
      o.wavBytes = static_cast<std::int64_t>(wav.size());
    }
    return o;
  }

  fs::path dir;
};

TEST_P(HostileInput, EndsWithStatusZeroAndACompleteWav) {
  const Case& c = GetParam();
  const Outcome o = Run(c.text(), c.stream);
  ASSERT_TRUE(o.finished) << "no end within " << kHangGuard.count() << " s\n" << o.err;
  ASSERT_EQ(o.status, 0) << o.err;
  if (!kSanitized) {
    EXPECT_LT(o.maxRssKiB, kMemoryLimitKiB) << "peak memory in KiB";
  }

  // A valid header that describes exactly the bytes that follow.
  ASSERT_EQ(o.header.size(), kHeaderBytes) << o.err;
  EXPECT_EQ(o.header.substr(0, 4), "RIFF");
  EXPECT_EQ(o.header.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U32(o.header, 16), 16u);
  EXPECT_EQ(U16(o.header, 20), 1u);
  EXPECT_EQ(U16(o.header, 22), 2u);
  EXPECT_EQ(U32(o.header, 24), 44100u);
  EXPECT_EQ(U32(o.header, 28), 176400u);
  EXPECT_EQ(U16(o.header, 32), 4u);
  EXPECT_EQ(U16(o.header, 34), 16u);
  EXPECT_EQ(o.header.substr(36, 4), "data");
  const std::int64_t data = o.wavBytes - static_cast<std::int64_t>(kHeaderBytes);
  EXPECT_EQ(U32(o.header, 40), static_cast<std::uint64_t>(data));
  EXPECT_EQ(U32(o.header, 4), static_cast<std::uint64_t>(data + 36));

  // The whole piece is there: the smallest number of chunks that exceeds
  // the expected length, unless that is more than a WAV file can hold.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(o.err, m, std::regex(R"(Total time (\S+))"))) << o.err;
  const auto total = ParseDuration(m[1]);
  ASSERT_TRUE(total.has_value()) << m[1];
  // The printed duration drops nothing below a millisecond, so the
  // expected byte count is exact.
  const __int128 expected = (static_cast<__int128>(*total) * kBytesPerSecond + kBytesPerSecond) / 1000;
  const __int128 whole = (expected / kChunkBytes + 1) * kChunkBytes;
  EXPECT_EQ(data, whole > kMaxDataBytes ? kMaxDataBytes : static_cast<std::int64_t>(whole))
      << "total time " << m[1];
}

// The texts of the hostile-input list, plus variants of them in lines.
const Case kCases[] = {
    {"InvalidUtf8", [] { return std::string("t150 \xff\xfe c\xc3( d\xe2\x82 e\xed\xa0\x80 f\xf4\x90\x80\x80 g\xc0\xaf"); }},
    {"NulByte", [] { return "t150 c\0d e\0\n;\0 g"s; }},
    // Read whole, and what follows it too; short notes keep the render short.
    {"LineOf70KiB", [] { return "t600 l64 " + std::string(70 * 1024, 'c') + "\nd"; }},
    {"TenMiBOfSemicolons", [] { return std::string(10 << 20, ';'); }},
    {"TenMiBOfSemicolonsInLines", [] { return Repeat(std::string(1023, ';') + "\n", 10240); }},
    {"HugeOctave", [] { return std::string("o99999999999999999999c"); }},
    {"HugeLength", [] { return std::string("c99999999999999999999"); }},
    {"TempoZero", [] { return std::string("t0c"); }},
    {"HugeTempo", [] { return std::string("t99999999c"); }},
    {"LengthZero", [] { return std::string("l0c"); }},
    {"EnvelopeOf10000Points", [] { return "@e1,0" + Repeat(",10,20", 10000) + ",30 c"; }},
    {"RepeatsNested10000Deep",
     [] { return Repeat("/:", 10000) + "c" + Repeat(":/", 10000); }, true},
    {"OpenBraces", [] { return Repeat("{", 100000); }},
    {"MillionTracksOnOneLine", [] { return Repeat("c;", 1000000); }},
    {"MillionTracksInLines", [] { return Repeat(Repeat("c;", 1000) + "\n", 1000); }},
    // Every tempo change is copied into every track: 30000 x 16000.
    {"TempoChangesOverManyTracks",
     [] { return Repeat(Repeat("t600", 1000) + "\n", 30) + Repeat(Repeat(";c", 1000) + "\n", 16); }},
    {"MacroCallingItselfThroughAnother", [] { return std::string("$a=c$b;\n$b=d$a;\n$a e"); }},
};

INSTANTIATE_TEST_SUITE_P(Pieces, HostileInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
