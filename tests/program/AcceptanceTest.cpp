// Acceptance tests: whole pieces rendered by the built orvello2wav, judged
// on the WAV file it writes. The expectations are computed here from the
// rules of the synthesizer (tempo map, envelope, phase arithmetic), not
// taken from the program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/TestDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Slurp;
using testsupport::Put;
using testsupport::U32;
using testsupport::U16;
using testsupport::ExitStatus;

const std::string kProgram = std::string(ORVELLO_BINARY_DIR) + "/orvello2wav";

constexpr double kRate = 44100.0;
constexpr std::int64_t kChunkBytes = 32768;  // one recorded chunk of 8192 frames
constexpr std::int64_t kBytesPerSecond = 176400;
constexpr std::int64_t kPhaseMask = 0x3FFFFFFF;  // 30-bit phase, one cycle = 2^30
constexpr double kPhaseStep = 24347.0;            // phase units per Hz and frame

// The 16-bit value the recorder makes of a sample: truncation, then clamp.
std::int16_t Pcm(double v) {
  const double scaled = v * 32767.0;
  if (scaled >= 32767.0) return 32767;
  if (scaled <= -32768.0) return -32768;
  return static_cast<std::int16_t>(static_cast<std::int64_t>(scaled));
}

// Data bytes the recorder writes for a total time: whole chunks until the
// count exceeds the piece's length and a millisecond.
std::int64_t ExpectedDataBytes(std::int64_t totalMSec) {
  const std::int64_t expected = (totalMSec * kBytesPerSecond + kBytesPerSecond) / 1000;
  return (expected / kChunkBytes + 1) * kChunkBytes;
}

struct Render {
  int status = -1;
  std::string err;
  std::string wav;
  std::string headerProblem;  // empty when the header is a valid 16-bit stereo PCM header
  std::vector<double> left, right;  // samples as read, in 16-bit units
  std::string totalTime;            // the text after "Total time "
  bool warned = false;              // the warnings block was printed

  std::size_t Frames() const { return left.size(); }
  // Both channels summed, so that a test can look at one stream.
  std::vector<double> Mono() const {
    std::vector<double> m(left.size());
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = left[i] + right[i];
    return m;
  }
};

std::string CheckHeader(const std::string& wav) {
  if (wav.size() < 44) return "shorter than a header";
  if (wav.substr(0, 4) != "RIFF" || wav.substr(8, 8) != "WAVEfmt " || wav.substr(36, 4) != "data")
    return "chunk ids";
  if (U32(wav, 16) != 16 || U16(wav, 20) != 1 || U16(wav, 22) != 2 || U32(wav, 24) != 44100 ||
      U32(wav, 28) != 176400 || U16(wav, 32) != 4 || U16(wav, 34) != 16)
    return "format chunk";
  if (U32(wav, 4) != wav.size() - 8) return "RIFF size";
  if (U32(wav, 40) != wav.size() - 44) return "data size";
  return "";
}

double Rms(const std::vector<double>& x, std::size_t from, std::size_t to) {
  to = std::min(to, x.size());
  if (to <= from) return 0.0;
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += x[i] * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

double Hann(std::size_t i, std::size_t n) {
  return 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
}

// Magnitude of the Hann-windowed signal x[from, from + n) at frequency f.
double Magnitude(const std::vector<double>& x, std::size_t from, std::size_t n, double f) {
  std::complex<double> acc = 0.0;
  const double w = -2.0 * M_PI * f / kRate;
  for (std::size_t i = 0; i < n; ++i) {
    acc += x[from + i] * Hann(i, n) * std::polar(1.0, w * static_cast<double>(i));
  }
  return std::abs(acc);
}

// In-place radix-2 FFT; the size must be a power of two.
void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> root = std::polar(1.0, -2.0 * M_PI / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1.0;
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= root;
      }
    }
  }
}

// Frequency of the strongest spectral peak above 20 Hz in x[from, from +
// 65536): the FFT's best bin, refined on a 0.01 Hz grid around it.
double PeakFrequency(const std::vector<double>& x, std::size_t from) {
  constexpr std::size_t kN = 65536;
  std::vector<std::complex<double>> a(kN);
  for (std::size_t i = 0; i < kN; ++i) a[i] = x[from + i] * Hann(i, kN);
  Fft(a);
  const double binHz = kRate / kN;
  std::size_t best = static_cast<std::size_t>(20.0 / binHz) + 1;
  for (std::size_t k = best; k < kN / 2; ++k) {
    if (std::abs(a[k]) > std::abs(a[best])) best = k;
  }
  double bestF = best * binHz, bestM = 0.0;
  for (double f = (best - 1) * binHz; f <= (best + 1) * binHz; f += 0.01) {
    const double m = Magnitude(x, from, kN, f);
    if (m > bestM) bestM = m, bestF = f;
  }
  return bestF;
}

// Pitch from the rising zero crossings of x[from, from + n), each placed
// between its two frames by linear interpolation.
double ZeroCrossingFrequency(const std::vector<double>& x, std::size_t from, std::size_t n) {
  double first = -1.0, last = -1.0;
  int cycles = -1;
  for (std::size_t i = from + 1; i < from + n; ++i) {
    if (x[i - 1] < 0.0 && x[i] >= 0.0) {
      const double t = static_cast<double>(i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
      if (first < 0.0) first = t;
      last = t;
      ++cycles;
    }
  }
  if (cycles < 1) return 0.0;
  return cycles * kRate / (last - first);
}

// Milliseconds of a "Total time" duration such as 250ms, 4.5s, 1m2.5s, 1h0m0s.
std::int64_t DurationMSec(const std::string& text) {
  std::smatch m;
  if (text == "0s") return 0;
  if (std::regex_match(text, m, std::regex(R"((\d+)ms)"))) return std::stoll(m[1]);
  if (!std::regex_match(text, m, std::regex(R"((?:(\d+)h)?(?:(\d+)m)?(\d+)(?:\.(\d{1,3}))?s)")))
    return -1;
  std::int64_t ms = 0;
  if (m[1].matched) ms += std::stoll(m[1]) * 3600000;
  if (m[2].matched) ms += std::stoll(m[2]) * 60000;
  ms += std::stoll(m[3]) * 1000;
  if (m[4].matched) ms += std::stoll((m[4].str() + "00").substr(0, 3));
  return ms;
}

class Acceptance : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::FreshTestDir("accept");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Renders a piece with --fast in the temporary directory and reads the file.
  Render Play(const std::string& piece) {
    Render r;
    Put(dir / "piece.orv", piece);
    const std::string cmd = "cd '" + dir.string() + "' && '" + kProgram +
                            "' --fast piece.orv </dev/null >/dev/null 2>stderr.txt";
    const int status = std::system(cmd.c_str());
    r.status = ExitStatus(status);
    r.err = Slurp(dir / "stderr.txt");
    r.wav = Slurp(dir / "piece.wav");
    r.headerProblem = CheckHeader(r.wav);
    const std::size_t frames = r.wav.size() < 44 ? 0 : (r.wav.size() - 44) / 4;
    r.left.resize(frames);
    r.right.resize(frames);
    for (std::size_t f = 0; f < frames; ++f) {
      r.left[f] = static_cast<std::int16_t>(U16(r.wav, 44 + 4 * f));
      r.right[f] = static_cast<std::int16_t>(U16(r.wav, 46 + 4 * f));
    }
    std::smatch m;
    if (std::regex_search(r.err, m, std::regex(R"(Total time (\S+))"))) r.totalTime = m[1];
    r.warned = r.err.find("----------- Warnings -----------") != std::string::npos;
    return r;
  }

  // Plays a piece that must compile cleanly and give a valid file.
  Render PlayClean(const std::string& piece) {
    Render r = Play(piece);
    EXPECT_EQ(r.status, 0) << piece << "\n" << r.err;
    EXPECT_EQ(r.headerProblem, "") << piece;
    EXPECT_FALSE(r.warned) << piece << "\n" << r.err;
    return r;
  }

  fs::path dir;
};

// ---------------------------------------------------------------------------
// Notes, tempo map and length of the file

TEST_F(Acceptance, HelloExampleIsAudibleInBothTracks) {
  const std::string hello = Slurp(fs::path(ORVELLO_SOURCE_DIR) / "examples" / "hello.orv");
  ASSERT_FALSE(hello.empty());
  const Render r = PlayClean(hello);
  // The music lasts the total time less the 3 s that close every piece;
  // every second of it carries sound, in both channels (centre pan).
  const std::int64_t musicMSec = DurationMSec(r.totalTime) - 3000;
  ASSERT_GT(musicMSec, 1000) << r.totalTime;
  const auto musicFrames = static_cast<std::size_t>(musicMSec * 44100 / 1000);
  ASSERT_LE(musicFrames, r.Frames());
  for (std::size_t from = 0; from + 44100 <= musicFrames; from += 44100) {
    EXPECT_GT(Rms(r.left, from, from + 44100), 500.0) << "second " << from / 44100;
    EXPECT_GT(Rms(r.right, from, from + 44100), 500.0) << "second " << from / 44100;
  }
  // Both tracks sound from the first beat: the bass c (o3, 65.4 Hz) under
  // the melody's first two eighths, e and d (o5; 10022 frames each at t132).
  const std::vector<double> mono = r.Mono();
  EXPECT_GT(Magnitude(mono, 0, 16384, 65.41), 10 * Magnitude(mono, 0, 16384, 80.0));
  EXPECT_GT(Magnitude(mono, 10022, 8192, 293.66), 10 * Magnitude(mono, 10022, 8192, 240.0));
}

TEST_F(Acceptance, TotalTimeAndLengthFollowTheTempoMap) {
  struct Case {
    const char* piece;
    const char* shown;
    std::int64_t msec;
  };
  const Case cases[] = {
      {"c1", "5s", 5000},                     // 384 ticks at 229.6875 + 3 s
      {"t60c1", "7s", 7000},                  // 384 ticks at 459.375 + 3 s
      {"c1t60c1", "9s", 9000},                // 1 s at 120, 4 s at 60 + 3 s
      {"c2t240c2", "4.5s", 4500},             // tempo change after the first half note
      {"c1;c2t60c2", "6s", 6000},             // a change in the middle of track 1's note
      {"t150o5l8c", "3.2s", 3200},            // 48 ticks at 183.75
      {"t90c1.", "7s", 7000},                 // 576 ticks at 306.25
      // Changes after the end of every track do not count: the music lasts
      // 2 s whatever comes later (the bare sum would give 3 s, and a negative
      // time for t30 here, which would cut the recording short).
      {"c1;r1r1t60", "5s", 5000},
      {"c1;r1r1r1r1t30", "5s", 5000},
      // 192 ticks at t100, 192 at t180, then the longest track's last 144 at t60
      {"t100 o5 l8 cdef t180 gab<c t60 c4 ;\no4 l8 ccccccccccc", "6.366s", 6366},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    const Render r = PlayClean(c.piece);
    EXPECT_EQ(r.totalTime, c.shown);
    EXPECT_EQ(static_cast<std::int64_t>(r.wav.size()) - 44, ExpectedDataBytes(c.msec));
  }
}

// Each music track gets a 384-tick tail whatever the tempo; a note still held
// at the end sounds through the tail and stops when the tail's close event
// fires, since the track then renders nothing more.
TEST_F(Acceptance, TailIs384TicksAtEveryTempo) {
  struct Case {
    const char* piece;
    double spt;  // samples per tick at the piece's tempo
  };
  const Case cases[] = {{"t480c1&", 57.421875}, {"t240c1&", 114.84375}, {"c1&", 229.6875}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    const Render r = PlayClean(c.piece);
    const auto closeFrame = static_cast<std::size_t>(std::ceil((384 + 384) * c.spt));
    ASSERT_LT(closeFrame, r.Frames());
    EXPECT_NE(r.left[closeFrame - 1], 0.0) << "the held note sounds until the close event";
    const auto firstSilent =
        std::find_if(r.left.begin(), r.left.end(), [](double v) { return v == 0.0; });
    EXPECT_EQ(static_cast<std::size_t>(firstSilent - r.left.begin()), closeFrame);
    EXPECT_TRUE(std::all_of(r.left.begin() + closeFrame, r.left.end(),
                            [](double v) { return v == 0.0; }));
  }
}

// t150o5l8c: a pulse of note 60 from frame 0, shaped by the default envelope
// (attack 0, decay 60/127 s to 30/127, release 1/127 s), velocity 100/127,
// centre pan; the note-off at ceil(45 x 183.75) = 8269 starts the release.
// Every frame of the file is modelled here and must match to the last bit.
TEST_F(Acceptance, TypicalNoteMatchesTheModelToTheLastBit) {
  const Render r = PlayClean("t150o5l8c");
  ASSERT_EQ(r.totalTime, "3.2s");

  const double spt = 44100.0 / (150.0 * 96.0 / 60.0);
  const auto noteOffFrame = static_cast<std::size_t>(std::ceil(45 * spt));
  ASSERT_EQ(noteOffFrame, 8269u);

  const double freq = 440.0 * std::pow(2.0, (6000 - 6900) / 1200.0);
  const auto freqShift = static_cast<std::int64_t>(freq * kPhaseStep);
  const std::int64_t pwm = static_cast<std::int64_t>(0.5 * 1073741824.0);
  const double amp = (100.0 / 127.0) * 1.0;  // velocity gain x expression
  const double sustain = 30.0 / 127.0;
  const auto decayTime = static_cast<std::int64_t>(60.0 / 127.0 * 44100.0);
  const double releaseTime = 1.0 / 127.0 * 44100.0;

  // Envelope state: the start point (level 0) and the attack point (level 1,
  // time 0) are passed within the first frame, then the decay runs.
  std::int64_t phase = 0;
  double level = 0.0, step = 0.0, releaseStep = 0.0;
  std::int64_t counter = 0;
  bool decaying = false, holding = false, releasing = false, playing = true;

  std::size_t mismatches = 0, firstMismatch = 0;
  for (std::size_t f = 0; f < r.Frames(); ++f) {
    if (f == noteOffFrame) {
      releasing = true;
      releaseStep = level / releaseTime;
    }
    double v = 0.0;
    if (playing) {
      const double pulse = phase < pwm ? 1.0 : -1.0;
      phase = (phase + freqShift) & kPhaseMask;
      if (releasing) {
        level -= releaseStep;
      } else if (!holding) {
        if (!decaying) {  // first frame: onto the attack point
          decaying = true;
          level = 1.0;
          step = (sustain - 1.0) / static_cast<double>(decayTime);
        } else if (counter >= decayTime) {
          holding = true;
          level = sustain;
        } else {
          level += step;
        }
        ++counter;
      }
      if (releasing && level <= 0.0) {
        playing = false;
        level = 0.0;
      }
      v = pulse * (level * amp);
    }
    const double s = v * 0.5;
    const double p = 0.5 * s;
    if (r.left[f] != Pcm(s - p) || r.right[f] != Pcm(p)) {
      if (mismatches++ == 0) firstMismatch = f;
    }
  }
  EXPECT_EQ(mismatches, 0u) << "first at frame " << firstMismatch << ": got "
                            << r.left[firstMismatch] << "/" << r.right[firstMismatch];
}

TEST_F(Acceptance, AboveMiddleCMeasuresTheTruncatedPhaseStep) {
  // o5a is 440 Hz; the phase step trunc(440 x 24347) = 10712680 per frame
  // sounds at 10712680 x 44100 / 2^30 Hz.
  const double expected = 10712680.0 * kRate / 1073741824.0;
  ASSERT_NEAR(expected, 439.984, 0.0005);
  const Render r = PlayClean("@0 o5 a1");
  ASSERT_GT(r.Frames(), 2205u + 44100u);
  EXPECT_NEAR(ZeroCrossingFrequency(r.left, 2205, 44100), expected, 0.01);
}

// ---------------------------------------------------------------------------
// Pipes: phase modulation, ring modulation, hard sync. In every piece the
// first track is routed into a pipe only ("@o1"), so the mix holds the
// second track alone.

TEST_F(Acceptance, PipeIntoInputModulatesTheLaterTrack) {
  const Render plain = PlayClean("@3 @o1,0 o4 c1; @0 o5 a1");
  const Render modulated = PlayClean("@3 @o1,0 o4 c1; @0 @i4,0 o5 a1");
  const Render silentSource = PlayClean("@3 @o1,0 r1; @0 @i4,0 o5 a1");
  ASSERT_GT(Rms(plain.left, 0, 44100), 1000.0);
  EXPECT_GT(Rms(modulated.left, 0, 44100), 1000.0);
  EXPECT_NE(modulated.wav, plain.wav);
  // The change comes from the pipe: a silent source leaves the sine as it
  // was (440 Hz is a whole number of hertz, the pitch the per-sample
  // modulated path plays).
  EXPECT_EQ(silentSource.wav, plain.wav);
  // Phase modulation spreads the sine into sidebands 130.8 Hz apart.
  const std::vector<double> m = modulated.Mono(), p = plain.Mono();
  EXPECT_GT(Magnitude(m, 4410, 32768, 440.0 + 130.81), 0.1 * Magnitude(m, 4410, 32768, 440.0));
  EXPECT_LT(Magnitude(p, 4410, 32768, 440.0 + 130.81), 0.01 * Magnitude(p, 4410, 32768, 440.0));
}

TEST_F(Acceptance, RingModulationMultipliesByThePipe) {
  const Render plain = PlayClean("@3 @o1,0 o4 c1; @0 o5 a1");
  const Render ring = PlayClean("@3 @o1,0 o4 c1; @0 @r2,0 o5 a1");
  const Render silentSource = PlayClean("@3 @o1,0 r1; @0 @r2,0 o5 a1");
  EXPECT_GT(Rms(ring.left, 0, 44100), 20.0);
  EXPECT_NE(ring.wav, plain.wav);
  // A product with a silent pipe is silence.
  EXPECT_TRUE(std::all_of(silentSource.left.begin(), silentSource.left.end(),
                          [](double v) { return v == 0.0; }));
  // The product of the sine with a 130.8 Hz square holds 440 +- 130.8 Hz.
  const std::vector<double> m = ring.Mono();
  const double carrier = Magnitude(m, 4410, 32768, 440.0);
  EXPECT_GT(Magnitude(m, 4410, 32768, 440.0 - 130.81), 5 * carrier);
  EXPECT_GT(Magnitude(m, 4410, 32768, 440.0 + 130.81), 5 * carrier);
}

TEST_F(Acceptance, HardSyncRestartsTheLaterTrackAtTheMastersRate) {
  const Render plain = PlayClean("@3 @o1,0 @s1,1 o4 c1; @1 o5 a1");
  const Render synced = PlayClean("@3 @o1,0 @s1,1 o4 c1; @1 @s2,1 o5 a1");
  const Render noMaster = PlayClean("@3 @o1,0 o4 c1; @1 @s2,1 o5 a1");
  EXPECT_GT(Rms(synced.left, 0, 44100), 1000.0);
  EXPECT_NE(synced.wav, plain.wav);
  // Without a track sending pulses the receiver plays as before.
  EXPECT_EQ(noMaster.wav, plain.wav);
  // Restarted at every cycle of the 130.8 Hz master, the saw repeats at the
  // master's period: that fundamental appears, absent from the plain 440 Hz saw.
  const std::vector<double> s = synced.Mono(), p = plain.Mono();
  const double master = 440.0 * std::pow(2.0, (4800 - 6900) / 1200.0);
  EXPECT_GT(Magnitude(s, 4410, 32768, master), 0.1 * Magnitude(s, 4410, 32768, 440.0));
  EXPECT_LT(Magnitude(p, 4410, 32768, master), 0.01 * Magnitude(p, 4410, 32768, 440.0));
}

// ---------------------------------------------------------------------------
// FM voice

TEST_F(Acceptance, FmDefaultTimbreSoundsA439DecaysAndRepeats) {
  const Render r = PlayClean("@14 o5 a1");
  ASSERT_GT(r.Frames(), 4410u + 65536u);
  const std::vector<double> mono = r.Mono();
  EXPECT_NEAR(PeakFrequency(mono, 4410), 439.0, 1.0);

  // The note-off comes after 360 of the whole note's 384 ticks.
  const auto noteOff = static_cast<std::size_t>(std::ceil(360 * 229.6875));
  const double held = Rms(mono, noteOff - 4410, noteOff);
  ASSERT_GT(held, 100.0);
  const double after = Rms(mono, noteOff + 4410, noteOff + 8820);
  const double later = Rms(mono, noteOff + 22050, noteOff + 26460);
  EXPECT_LT(after, held);
  EXPECT_LT(later, after);
  EXPECT_LT(later, 0.1 * held);

  // The chip's noise LFO draws from the fixed-seed source: a second run
  // gives the same file.
  const Render again = PlayClean("@14 o5 a1");
  EXPECT_EQ(again.wav, r.wav);
}

// A fresh FM voice's first note of exactly 440 Hz gets its key code too, also
// on the second voice of a polyphonic track: e then a, both sounding.
TEST_F(Acceptance, FmFirstA440OnAFreshPolyphonicVoice) {
  const Render r = PlayClean("#USING POLY 2\n@pl2 @14 o5 l1 [ea]");
  const std::vector<double> m = r.Mono();
  const double e = Magnitude(m, 4410, 65536, 329.63);
  const double a = Magnitude(m, 4410, 65536, 439.5);
  const double between = Magnitude(m, 4410, 65536, 385.0);
  EXPECT_GT(e, 10 * between);
  EXPECT_GT(a, 10 * between);
}

// ---------------------------------------------------------------------------
// Definitions: an FM timbre, a user wave and a DPCM sample each sound, and
// without its definition the same piece sounds different.

TEST_F(Acceptance, DefinitionsReachTheirVoices) {
  struct Case {
    const char* name;
    const char* definition;
    const char* play;
  };
  const Case cases[] = {
      {"OPM timbre",
       "#OPM@1 { 4 5\n31 0 0 15 0 20 0 1 0 0 0\n31 10 2 8 2 0 0 1 0 0 0\n"
       "31 0 0 15 0 30 0 3 0 0 0\n31 10 2 8 2 0 0 1 0 0 0\n15 0 0 0 0 0 0 0 0 }\n",
       "@14-1 o5 c1"},
      {"user wave", "#WAV13 1,00ff80c0408060a0\n", "@13-1 o5 c1"},
      {"DPCM sample", "#WAV9 1,64,1,/////wAAAAD/////AAAAAP//AAD//wAAqqqqqlVVVVU=\n",
       "@9-1 o3 c1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Render defined = PlayClean(std::string(c.definition) + c.play);
    EXPECT_GT(Rms(defined.left, 0, 44100), 500.0);
    // Without the definition the slot is never defined: a warning says so,
    // and slot 0 plays, as it does when selected.
    const Render undefined = Play(c.play);
    EXPECT_TRUE(undefined.warned) << undefined.err;
    const std::string selection(c.play, std::string(c.play).find(' '));
    EXPECT_NE(undefined.err.find("piece.orv:1:1: '" + selection + "'"), std::string::npos)
        << undefined.err;
    EXPECT_NE(defined.wav, undefined.wav);
    std::string slotZero = c.play;
    slotZero.replace(slotZero.find("-1"), 2, "-0");
    EXPECT_EQ(undefined.wav, PlayClean(slotZero).wav);
  }
}

// ---------------------------------------------------------------------------
// Polyphony: a chord on a polyphonic track sounds all its notes; the same
// chord on a monophonic track keeps only the last.

TEST_F(Acceptance, PolyphonicChordsSoundEveryNote) {
  const double c5 = 261.63, e5 = 329.63, g5 = 392.00;
  const double d5 = 293.66, f5 = 349.23;  // not in the chord
  for (const std::string form : {"", "@14"}) {
    SCOPED_TRACE(form.empty() ? "pulse" : form);
    const Render poly = PlayClean("#USING POLY 4\n@pl4 " + form + " o5 l1 [ceg]");
    const Render mono = PlayClean(form + " o5 l1 [ceg]");
    const std::vector<double> p = poly.Mono(), m = mono.Mono();
    const std::size_t from = 2205, n = 44100;
    const double quiet = std::max(Magnitude(p, from, n, d5), Magnitude(p, from, n, f5));
    for (const double note : {c5, e5, g5}) {
      EXPECT_GT(Magnitude(p, from, n, note), 10 * quiet) << note << " Hz";
    }
    const double last = Magnitude(m, from, n, g5);
    EXPECT_LT(Magnitude(m, from, n, c5), 0.1 * last);
    EXPECT_LT(Magnitude(m, from, n, e5), 0.1 * last);
  }
}

}  // namespace
