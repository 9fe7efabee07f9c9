// FLAC, Ogg and MP3 through the encoder, read back by libsndfile.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "orvello2wav/SoundFileEncoder.h"
#include "support/Decoded.h"
#include "support/LossyMatch.h"

namespace orvello {
namespace {

namespace fs = std::filesystem;
using Kind = OutputFormat::Kind;
using testsupport::Decoded;

// A second of a chord with a little of everything 16 bits hold: full scale,
// both signs, and the channels apart.
std::vector<std::int16_t> Signal(std::int64_t frames) {
  std::vector<std::int16_t> s;
  for (std::int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    // The two amplitudes add up to 0.99, so the scaled value stays within 16 bits.
    const double v = 0.6 * std::sin(2 * M_PI * 440 * t) + 0.39 * std::sin(2 * M_PI * 1234.5 * t);
    s.push_back(static_cast<std::int16_t>(std::lround(v * 32767)));
    // s.back() is still the left sample of this frame, pushed just above. The right channel is
    // minus half of it, except in each seventh frame, which has the lowest 16-bit value.
    s.push_back(static_cast<std::int16_t>(i % 7 == 0 ? -32768 : -s.back() / 2));
  }
  return s;
}

// The left channel alone, the right one silent: Vorbis keeps the right's
// full-scale spikes poorly even in the low band (3 dB where the left has 26).
std::vector<std::int16_t> Left(std::vector<std::int16_t> s) {
  for (std::size_t i = 1; i < s.size(); i += 2) s[i] = 0;
  return s;
}

// A file that opens is at 44100 frames per second in two channels.
Decoded Decode(const fs::path& path) {
  const Decoded d = testsupport::Decode(path);
  EXPECT_TRUE(d.opened || d.declared < 0) << path;
  return d;
}

class SoundFileEncoderTest : public ::testing::Test {
 protected:
  // Each test gets a folder, named by the process id and removed with its files in TearDown.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("orvello-encoder-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Encodes the signal in blocks of 8192 frames through a file writer,
  // optionally one that cannot seek.
  fs::path Encode(Kind kind, const std::vector<std::int16_t>& signal, bool seekable = true) {
    const fs::path path = dir / ("a" + OutputFormat::Extension(kind));
    std::string error;
    WavWriter out = CreateWavFile(path, error);
    EXPECT_EQ(error, "");
    if (!seekable) out.Seek = [](std::int64_t) { return std::string("seek: Illegal seek"); };
    auto enc = SoundFileEncoder::Open(kind, out, {"Title", "Artist", "Comment"}, std::nullopt, error);
    EXPECT_TRUE(enc) << error;
    if (!enc) return path;
    const std::int64_t frames = static_cast<std::int64_t>(signal.size()) / 2;
    for (std::int64_t at = 0; at < frames; at += 8192) {
      EXPECT_EQ(enc->Write(signal.data() + 2 * at, std::min<std::int64_t>(8192, frames - at)), "");
    }
    EXPECT_EQ(enc->Close(), "");
    EXPECT_EQ(enc->Close(), "") << "a second close does nothing";
    return path;
  }

  fs::path dir;
};

TEST_F(SoundFileEncoderTest, FlacIsLossless) {
  const auto signal = Signal(50000);
  for (const bool seekable : {true, false}) {
    const Decoded d = Decode(Encode(Kind::Flac, signal, seekable));
    EXPECT_EQ(d.Frames(), 50000) << "seekable " << seekable;
    if (seekable) {
      EXPECT_EQ(d.declared, 50000);
    }
    EXPECT_TRUE(d.samples == signal) << "seekable " << seekable;
  }
}

TEST_F(SoundFileEncoderTest, FlacOnAStreamStaysValid) {
  const fs::path path = Encode(Kind::Flac, Signal(20000), false);
  // Needs the flac command-line program on the machine; without it the status is not 0 and the
  // test fails.
  EXPECT_EQ(std::system(("flac --silent --test " + path.string() + " 2>&1").c_str()), 0);
}

TEST_F(SoundFileEncoderTest, LossyFormatsHoldEveryFrameAndSound) {
  const auto signal = Signal(50000);
  for (const Kind kind : {Kind::Ogg, Kind::Mp3}) {
    for (const bool seekable : {true, false}) {
      const Decoded d = Decode(Encode(kind, signal, seekable));
      const auto name = std::string(OutputFormat::Name(kind)) + (seekable ? "" : " on a stream");
      if (kind == Kind::Mp3 && !seekable) {
        // Without seeking back, the MP3 encoder cannot write the frame count
        // it keeps at the front: decoders then count whole MP3 frames.
        EXPECT_GE(d.Frames(), 50000) << name;
      } else {
        EXPECT_EQ(d.Frames(), 50000) << name;
        EXPECT_EQ(d.declared, 50000) << name;
      }
      double energy = 0;
      for (const std::int16_t v : d.samples) energy += static_cast<double>(v) * v;
      EXPECT_GT(energy / static_cast<double>(d.samples.size()), 1e6) << name;
      const testsupport::LossyMatch m = testsupport::MatchLossy(Left(signal), Left(d.samples));
      EXPECT_GE(m.lowBandDb, 15) << name << " lags " << m.lag;
    }
  }
}

TEST_F(SoundFileEncoderTest, NoFramesGiveAValidEmptyFile) {
  for (const Kind kind : {Kind::Flac, Kind::Ogg, Kind::Mp3}) {
    for (const bool seekable : {true, false}) {
      // With an empty signal the loop in Encode never runs, so the encoder is opened and closed
      // without a single Write.
      const fs::path path = Encode(kind, {}, seekable);
      SF_INFO info{};
      SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
      EXPECT_NE(f, nullptr) << OutputFormat::Name(kind) << " seekable " << seekable;
      // The failure is already noted above; going on lets the remaining formats still be tried.
      if (f == nullptr) continue;
      if (kind == Kind::Mp3) {
        // The decoder may hand out a frame of the encoder's padding; the
        // count the file declares is what players go by.
        if (seekable) {
          EXPECT_EQ(info.frames, 0);
        }
      } else {
        // Room for one frame of two channels. Reading 0 frames shows that the file opens but holds
        // no sound.
        std::int16_t frame[2];
        EXPECT_EQ(sf_readf_short(f, frame, 1), 0) << OutputFormat::Name(kind);
      }
      sf_close(f);
    }
  }
}

TEST_F(SoundFileEncoderTest, TagsReachTheFile) {
  for (const Kind kind : {Kind::Flac, Kind::Ogg}) {
    const fs::path path = Encode(kind, Signal(1000));
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    // libsndfile returns null for a missing tag, which is compared as an empty text. The strings
    // belong to the open file, so they are checked before sf_close.
    const char* title = sf_get_string(f, SF_STR_TITLE);
    const char* artist = sf_get_string(f, SF_STR_ARTIST);
    EXPECT_STREQ(title == nullptr ? "" : title, "Title");
    EXPECT_STREQ(artist == nullptr ? "" : artist, "Artist");
    sf_close(f);
  }
}

// A file on a disk that is full after room bytes: a write across it stores
// what fits and fails, as a short write does; later writes inside it (a
// header's fields) still land.
WavWriter FullAfter(WavWriter real, std::int64_t room) {
  auto at = std::make_shared<std::int64_t>(0);
  WavWriter w = real;
  w.Write = [real, room, at](const void* data, std::size_t size) -> std::string {
    const std::int64_t fits = std::clamp<std::int64_t>(room - *at, 0, static_cast<std::int64_t>(size));
    if (fits > 0) real.Write(data, static_cast<std::size_t>(fits));
    *at += fits;
    return fits < static_cast<std::int64_t>(size) ? "write: No space left on device" : "";
  };
  w.Seek = [real, at](std::int64_t offset) {
    *at = offset;
    return real.Seek(offset);
  };
  return w;
}

// The first failed write ends the file: nothing is written after it, the
// file ends after its last whole unit (FLAC frame, Ogg page, MP3 frame) and
// its header declares what a decoder then reads; FLAC gives back the first
// frames of the signal exactly, Ogg and MP3 follow them.
TEST_F(SoundFileEncoderTest, ADiskFullEndsTheFileOnAWholeUnitThatItsHeaderDescribes) {
  const auto signal = Signal(3 * 44100);
  for (const Kind kind : {Kind::Flac, Kind::Ogg, Kind::Mp3}) {
    const std::int64_t whole = static_cast<std::int64_t>(fs::file_size(Encode(kind, signal)));
    for (const std::int64_t room : {std::int64_t{20}, whole / 3, 2 * whole / 3}) {
      const std::string name = std::string(OutputFormat::Name(kind)) + " in " + std::to_string(room);
      const fs::path path = dir / ("full" + OutputFormat::Extension(kind));
      std::string error;
      auto enc = SoundFileEncoder::Open(kind, FullAfter(CreateWavFile(path, error), room), {},
                                        std::nullopt, error);
      ASSERT_TRUE(enc) << error;
      std::vector<std::string> errors;
      for (std::int64_t at = 0; at < 3 * 44100; at += 8192) {
        errors.push_back(
            enc->Write(signal.data() + 2 * at, std::min<std::int64_t>(8192, 3 * 44100 - at)));
      }
      errors.push_back(enc->Close());
      const std::int64_t held = enc->Frames();
      int reported = 0;
      for (const std::string& e : errors) {
        if (e.empty()) continue;
        ++reported;
        EXPECT_EQ(e, "writing samples: write: No space left on device") << name;
      }
      EXPECT_GT(reported, 0) << name;
      ASSERT_LE(static_cast<std::int64_t>(fs::file_size(path)), room) << name;
      if (room == 20) {
        EXPECT_EQ(fs::file_size(path), 0u) << name << ": no whole unit";
        EXPECT_EQ(held, 0) << name;
        continue;
      }
      const Decoded d = Decode(path);
      EXPECT_GT(d.Frames(), 0) << name;
      EXPECT_LT(d.Frames(), 3 * 44100) << name;
      EXPECT_EQ(d.declared, d.Frames()) << name;
      if (kind == Kind::Flac) {
        EXPECT_EQ(held, d.Frames()) << name;
        EXPECT_TRUE(std::equal(d.samples.begin(), d.samples.end(), signal.begin())) << name;
        EXPECT_EQ(std::system(("flac --silent --test " + path.string() + " 2>/dev/null").c_str()),
                  0)
            << name;
      } else {
        // What a decoder hands out differs from the frames encoded by the
        // codec's delay.
        EXPECT_NEAR(static_cast<double>(held), static_cast<double>(d.Frames()), 2048) << name;
        const std::vector<std::int16_t> start(signal.begin(), signal.begin() + 2 * d.Frames());
        EXPECT_GE(testsupport::MatchLossy(Left(start), Left(d.samples)).lowBandDb, 15) << name;
      }
    }
  }
}

}  // namespace
}  // namespace orvello
