// The program's outputs read back by real decoders and tag readers: FLAC, Ogg
// and MP3, their tags, solo, mute and stems, a span and a trimmed tail.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/Decoded.h"
#include "support/Files.h"
#include "support/LossyMatch.h"
#include "support/TestDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Decode;
using testsupport::Decoded;
using testsupport::ExitStatus;
using testsupport::Put;
using testsupport::Slurp;
using testsupport::U32;
using Samples = std::vector<std::int16_t>;

// Run changes into the test directory before it starts the program, so this path has to be
// absolute.
const std::string kProgram = std::string(ORVELLO_BINARY_DIR) + "/orvello2wav";
const std::string kExamples = std::string(ORVELLO_SOURCE_DIR) + "/examples/";

// Track 1 feeds track 2 through a pipe and is not heard itself; track 3 is
// a noise bass that stops before the others.
const char* const kThreeTracks =
    "@0 o6 @o1,0 @e1,0,50,0,0 l4 cegc ;\n"
    "@0 o5 @i4,0 l4 cegc ;\n"
    "@4 o3 l4 c g\n";
// The same second track without the first: nothing comes through its pipe.
const char* const kSecondAlone =
    "@0 o5 @i4,0 l4 cegc ;\n"
    "@4 o3 l4 c g\n";

// A WAV file's samples: its data chunk, after the 44-byte header the
// program writes (a looping piece's loop chunk follows it).
Samples WavSamples(const fs::path& p) {
  const std::string b = Slurp(p);
  Samples s(b.size() < 44 ? 0 : std::min<std::size_t>(U32(b, 40), b.size() - 44) / 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(b[44 + 2 * i]) |
                                     (static_cast<std::uint8_t>(b[45 + 2 * i]) << 8));
  }
  return s;
}

// Tags as metaflac or vorbiscomment print them, with the names of the
// piece's tags in lower case (a Vorbis comment's name is the same in either).
std::string LowerNames(std::string tags) {
  for (const auto& [upper, lower] :
       {std::pair{"TITLE=", "title="}, {"ARTIST=", "artist="}, {"COMMENT=", "comment="}}) {
    tags = std::regex_replace(tags, std::regex(std::string("(^|\n)") + upper),
                              std::string("$1") + lower);
  }
  return tags;
}

// Loudness as the average squared sample. The tests ask for more than 1e4, an RMS of 100 steps out
// of 32768. An empty vector gives 0, so a failed decode counts as silence.
double MeanSquare(const Samples& s) {
  double e = 0;
  // The sum is a double because the square of -32768 is 2^30, and two of those already overflow an
  // int.
  for (const std::int16_t v : s) e += static_cast<double>(v) * v;
  return s.empty() ? 0 : e / static_cast<double>(s.size());
}

// Samples are interleaved left and right, so two of them make a frame.
std::int64_t Frames(const Samples& s) {
  return static_cast<std::int64_t>(s.size()) / 2;
}

// Cuts out the frames from `from` up to but not including `to`. Nothing is checked here: the
// caller must keep 0 <= from <= to <= Frames(s).
Samples Frames(const Samples& s, std::int64_t from, std::int64_t to) {
  return Samples(s.begin() + 2 * from, s.begin() + 2 * to);
}

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::FreshTestDir("outputs");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the program in dir with a shell command line after its name.
  int Run(const std::string& args) {
    // args is not quoted, so the shell splits it into separate options.
    const std::string cmd =
        "cd '" + dir.string() + "' && '" + kProgram + "' " + args + " >stdout.bin 2>stderr.txt";
    const int status = std::system(cmd.c_str());
    // Read whatever the status, so that a failed assertion can print what the program said.
    err = Slurp(dir / "stderr.txt");
    return ExitStatus(status);
  }
  // For the outside decoders. Unlike Run it leaves err and stdout.bin as they are.
  int Shell(const std::string& cmd) {
    return ExitStatus(std::system(("cd '" + dir.string() + "' && " + cmd).c_str()));
  }

  // The samples of a FLAC, Ogg or MP3 file in dir, decoded by a program
  // that shares no code with the encoder: flac, oggdec or mpg123.
  Samples DecodeApart(const std::string& file) {
    const std::string ext = fs::path(file).extension().string();
    const std::string command =
        ext == ".flac" ? "flac --silent --decode --force-raw-format --endian=little "
                         "--sign=signed --output-name=out.raw " + file
        : ext == ".ogg" ? "oggdec --quiet --raw --output=out.raw " + file
                        : "mpg123 --quiet --stdout " + file + " >out.raw";
    fs::remove(dir / "out.raw");
    EXPECT_EQ(Shell(command + " 2>decoder.txt"), 0) << command << Slurp(dir / "decoder.txt");
    const std::string raw = Slurp(dir / "out.raw");
    Samples s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    return s;
  }

  fs::path dir;
  std::string err;
};

TEST_F(Outputs, FlacDecodesToTheWavSamples) {
  const std::string piece = kExamples + "chords.orv";
  ASSERT_EQ(Run("--fast " + piece + " -o ref.wav"), 0) << err;
  Put(dir / "song.flac", "an older file");
  ASSERT_EQ(Run("--fast " + piece + " -o song.flac"), 0) << err;
  EXPECT_EQ(Slurp(dir / "song.flac~"), "an older file") << "kept as a backup, as for WAV";
  ASSERT_EQ(Run("--fast --stdout --format flac " + piece), 0) << err;
  fs::rename(dir / "stdout.bin", dir / "streamed.flac");
  const Samples ref = WavSamples(dir / "ref.wav");
  ASSERT_GT(MeanSquare(ref), 1e4);

  for (const char* name : {"song.flac", "streamed.flac"}) {
    const Decoded d = Decode(dir / name);
    EXPECT_TRUE(d.opened) << name;
    EXPECT_TRUE(d.samples == ref) << name << ": " << Frames(d.samples) << " frames of "
                                  << Frames(ref);
    // sox decodes it on its own.
    ASSERT_EQ(Shell(std::string("sox ") + name + " -t raw -e signed -b 16 -L sox.raw"), 0) << name;
    const std::string raw = Slurp(dir / "sox.raw");
    EXPECT_TRUE(raw == Slurp(dir / "ref.wav").substr(44)) << name;
    EXPECT_EQ(Shell(std::string("flac --silent --test ") + name + " 2>/dev/null"), 0) << name;
  }
  EXPECT_EQ(Decode(dir / "song.flac").declared, Frames(ref));
}

TEST_F(Outputs, OggAndMp3HoldEveryFrameTheSameEveryRun) {
  const std::string piece = kExamples + "hello.orv";
  ASSERT_EQ(Run("--fast " + piece + " -o ref.wav"), 0) << err;
  const std::int64_t frames = Frames(WavSamples(dir / "ref.wav"));
  for (const char* args : {"-o song.ogg", "-o song --format mp3", "--stdout --format ogg"}) {
    ASSERT_EQ(Run("--fast " + piece + " " + args), 0) << args << err;
  }
  fs::rename(dir / "stdout.bin", dir / "streamed.ogg");
  for (const char* name : {"song.ogg", "song.mp3", "streamed.ogg"}) {
    const Decoded d = Decode(dir / name);
    EXPECT_TRUE(d.opened) << name;
    EXPECT_EQ(d.declared, frames) << name;
    EXPECT_EQ(Frames(d.samples), frames) << name;
  }
  // The same bytes every run (libsndfile numbers an Ogg stream from the
  // clock; the program gives it one number), with every page's checksum
  // right.
  ASSERT_EQ(Run("--fast " + piece + " -o again.ogg"), 0) << err;
  EXPECT_TRUE(Slurp(dir / "again.ogg") == Slurp(dir / "song.ogg"));
  EXPECT_EQ(Shell("ogginfo song.ogg >ogginfo.txt 2>&1"), 0) << Slurp(dir / "ogginfo.txt");
  ASSERT_EQ(Run("--fast " + piece + " -o again.mp3"), 0) << err;
  EXPECT_TRUE(Slurp(dir / "again.mp3") == Slurp(dir / "song.mp3"));
  // An MP3 on a stream (a pipe: into a file, standard output is finished as
  // a file is) cannot say where its sound starts: a decoder plays a frame of
  // silence and the codec's delay first, then all of it.
  ASSERT_EQ(Shell("'" + kProgram + "' --fast " + piece + " --stdout --format mp3 | cat >streamed.mp3"),
            0);
  const testsupport::LossyMatch m =
      testsupport::MatchLossy(WavSamples(dir / "ref.wav"), DecodeApart("streamed.mp3"));
  EXPECT_GE(m.lowBandDb, 15);
  EXPECT_GT(m.lag, 1152);
  EXPECT_GE(Decode(dir / "streamed.mp3").samples.size(), 2 * static_cast<std::size_t>(frames));
}

// Each example in every format, decoded by programs of their own: FLAC
// gives the WAV's samples, Ogg and MP3 follow them in the band the codecs
// keep, and silence stays silent.
TEST_F(Outputs, EveryFormatOfTheExamplesSoundsLikeTheWav) {
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    if (entry.path().extension() != ".orv" || testsupport::IncludedByAnExample(entry.path())) {
      continue;
    }
    const std::string piece = entry.path().string();
    const std::string name = entry.path().stem().string();
    ASSERT_EQ(Run("--fast " + piece + " -o ref.wav"), 0) << name << err;
    const Samples ref = WavSamples(dir / "ref.wav");
    ASSERT_GT(MeanSquare(ref), 1e4) << name;
    for (const std::string extension : {"flac", "ogg", "mp3"}) {
      const std::string file = name + "." + extension;
      ASSERT_EQ(Run("--fast " + piece + " -o " + file), 0) << file << err;
      const Samples decoded = DecodeApart(file);
      EXPECT_EQ(Frames(decoded), Frames(ref)) << file;
      if (extension == "flac") {
        EXPECT_TRUE(decoded == ref) << file;
        continue;
      }
      const testsupport::LossyMatch m = testsupport::MatchLossy(ref, decoded);
      EXPECT_GE(m.lowBandDb, 15) << file << " lags " << m.lag;
      EXPECT_GT(m.silentFrames, 22050) << file << ": the piece ends in silence";
      EXPECT_LE(m.silentPeak, 8) << file << ": " << m.silentFrames << " silent frames";
    }
  }
}

// A higher --quality gives a larger file that follows the WAV more closely.
TEST_F(Outputs, QualityTradesSizeForSound) {
  const std::string piece = kExamples + "chords.orv";
  ASSERT_EQ(Run("--fast " + piece + " -o ref.wav"), 0) << err;
  const Samples ref = WavSamples(dir / "ref.wav");
  for (const std::string extension : {"ogg", "mp3"}) {
    std::int64_t lastSize = 0;
    double lastDb = 0;
    for (const std::string quality : {"0", "5", "10"}) {
      const std::string file = "q" + quality + "." + extension;
      ASSERT_EQ(Run("--fast " + piece + " --quality " + quality + " -o " + file), 0) << err;
      const testsupport::LossyMatch m = testsupport::MatchLossy(ref, DecodeApart(file));
      const auto size = static_cast<std::int64_t>(fs::file_size(dir / file));
      EXPECT_GE(m.lowBandDb, 15) << file;
      EXPECT_GT(size, lastSize) << file;
      EXPECT_GT(m.lowBandDb, lastDb) << file;
      lastSize = size;
      lastDb = m.lowBandDb;
    }
  }
  EXPECT_EQ(Run("--fast " + piece + " --quality 5 -o x.flac"), 2);
  EXPECT_NE(err.find("--quality sets the Ogg or MP3 encoder"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "x.flac"));
}

// The piece's tags reach every format, files and streams alike, as tools
// of their own read them: metaflac and vorbiscomment (whose names may be in
// either case), and mpg123 the MP3's ID3 tag; a comment of two lines whole,
// joined by CR LF as the piece joins them.
TEST_F(Outputs, TheTagsOfThePieceReachEveryFormat) {
  Put(dir / "tagged.orv",
      "#TITLE Four Hands\n#ARTIST Two Players\n#COMMENT the first line,\n"
      "#COMMENT and the second\nt150 @1 o5 l8 cdefgab>c\n");
  for (const std::string extension : {"flac", "ogg", "mp3"}) {
    ASSERT_EQ(Run("--fast tagged.orv -o file." + extension), 0) << extension << err;
    ASSERT_EQ(Shell("'" + kProgram + "' --fast tagged.orv --stdout --format " + extension +
                    " 2>/dev/null | cat >stream." + extension),
              0);
    for (const std::string& file : {"file." + extension, "stream." + extension}) {
      const std::string reader = extension == "flac" ? "metaflac --export-tags-to=- " + file
                                 : extension == "ogg" ? "vorbiscomment -l " + file
                                                      : "mpg123 -t -n 1 " + file + " </dev/null";
      ASSERT_EQ(Shell(reader + " >tags.txt 2>&1"), 0) << reader << Slurp(dir / "tags.txt");
      const std::string tags = Slurp(dir / "tags.txt");
      if (extension == "mp3") {
        EXPECT_NE(tags.find("Title:   Four Hands\n"), std::string::npos) << file << tags;
        EXPECT_NE(tags.find("Artist:  Two Players\n"), std::string::npos) << file << tags;
        EXPECT_NE(tags.find("Comment: the first line,\r\nand the second\n"), std::string::npos)
            << file << tags;
      } else {
        EXPECT_NE(LowerNames(tags).find("title=Four Hands\nartist=Two Players\n"
                                        "comment=the first line,\r\nand the second\n"),
                  std::string::npos)
            << file << tags;
      }
    }
  }
}

TEST_F(Outputs, SolosMutesAndStemsOfAPipedPiece) {
  Put(dir / "three.orv", kThreeTracks);
  Put(dir / "second.orv", kSecondAlone);
  // One render gives the mix and the stems.
  ASSERT_EQ(Run("--fast three.orv --stems -o stems.wav"), 0) << err;
  // Checked before the next Run replaces err.
  EXPECT_NE(err.find("no stem for track 1: it never sounds"), std::string::npos) << err;
  ASSERT_EQ(Run("--fast three.orv -o mix.wav"), 0) << err;
  for (int t = 1; t <= 3; ++t) {
    ASSERT_EQ(Run("--fast three.orv --solo " + std::to_string(t) + " -o solo" + std::to_string(t)),
              0)
        << err;
  }
  ASSERT_EQ(Run("--fast three.orv --mute 1,3 -o mute13"), 0) << err;
  // Without the feeding track the listening one moves up to number 1, hence --solo 1 here against
  // --solo 2 above.
  ASSERT_EQ(Run("--fast second.orv --solo 1 -o alone"), 0) << err;

  const Samples mix = WavSamples(dir / "mix.wav");
  // Entry 0 is an empty filler so that solo[t] is track t.
  const Samples solo[4] = {{},
                           WavSamples(dir / "solo1.wav"),
                           WavSamples(dir / "solo2.wav"),
                           WavSamples(dir / "solo3.wav")};
  ASSERT_GT(MeanSquare(mix), 1e4);
  // A solo keeps the length of the whole piece, even for track 3, which stops early. The loop
  // below relies on this, since it indexes all of them by the mix.
  for (int t = 1; t <= 3; ++t) ASSERT_EQ(solo[t].size(), mix.size()) << t;
  EXPECT_EQ(MeanSquare(solo[1]), 0) << "track 1 only feeds the pipe";
  EXPECT_GT(MeanSquare(solo[2]), 1e4);
  EXPECT_GT(MeanSquare(solo[3]), 1e4);

  // Each solo converts on its own: the sum may differ from the mix by the
  // truncation of the parts, never by more than one step.
  int worst = 0;
  for (std::size_t i = 0; i < mix.size(); ++i) {
    // If the two heard tracks stand at 10.6 each, their files hold 10 and 10 while the mix, 21.2,
    // holds 21: a difference of 1. The subtraction is done in int, so it cannot wrap at 16 bits.
    worst = std::max(worst, std::abs(mix[i] - solo[1][i] - solo[2][i] - solo[3][i]));
  }
  EXPECT_LE(worst, 1);

  // Muting the other two is the same as soloing the second, down to the header.
  EXPECT_TRUE(Slurp(dir / "mute13.wav") == Slurp(dir / "solo2.wav"));
  // The muted first track still runs its pipe into the second.
  EXPECT_FALSE(WavSamples(dir / "alone.wav") == solo[2]);
  // Rules out that the files differ just because the lone track is silent.
  EXPECT_GT(MeanSquare(WavSamples(dir / "alone.wav")), 1e4);

  // The mix of the stems run is the plain mix; each stem is its solo; the
  // track that is never heard has none.
  EXPECT_TRUE(Slurp(dir / "stems.wav") == Slurp(dir / "mix.wav"));
  EXPECT_FALSE(fs::exists(dir / "stems.track1.wav"));
  // Stems keep the number of their track, so leaving out the first does not shift the others.
  EXPECT_TRUE(Slurp(dir / "stems.track2.wav") == Slurp(dir / "solo2.wav"));
  EXPECT_TRUE(Slurp(dir / "stems.track3.wav") == Slurp(dir / "solo3.wav"));
}

TEST_F(Outputs, StemsInFlacAreTheSolos) {
  Put(dir / "three.orv", kThreeTracks);
  // The span and the trim apply to the stems too: both runs take the same options, and the stem
  // must come out cut like the solo.
  ASSERT_EQ(Run("--fast three.orv --stems -o mix.flac --start 0.5 --trim"), 0) << err;
  ASSERT_EQ(Run("--fast three.orv --solo 3 -o solo3.flac --start 0.5 --trim"), 0) << err;
  const Decoded stem = Decode(dir / "mix.track3.flac");
  ASSERT_TRUE(stem.opened);
  EXPECT_TRUE(stem.samples == Decode(dir / "solo3.flac").samples);
  // Two failed decodes would both be empty and compare equal above; this excludes that.
  EXPECT_GT(MeanSquare(stem.samples), 1e4);
}

TEST_F(Outputs, SpansAreTheFramesOfTheFullRender) {
  Put(dir / "three.orv", kThreeTracks);
  ASSERT_EQ(Run("--fast three.orv -o full.wav"), 0) << err;
  const Samples full = WavSamples(dir / "full.wav");
  const std::int64_t all = Frames(full);
  // Options and the frames of the full render they should select, with `to` not included.
  struct Case {
    std::string args;
    std::int64_t from;
    std::int64_t to;
  };
  // A time becomes a frame by multiplying with 44100 and rounding: 1.5 s is 66150 and 3.25 s is
  // 143325. The tiny end of 0.00001134 s is frame 0.5001, which rounds to 1. An end past the
  // piece, such as 99, stops at its last frame.
  const std::vector<Case> cases = {
      {"--start 1.5 --end 0:03.25", 66150, 143325},
      {"--start 0.175", 7718, all},  // 7717.5 rounds up
      {"--end 1", 0, 44100},
      {"--start 0:02 --end 99", 88200, all},
      {"--start 0 --end 0.00001134", 0, 1},
  };
  for (const Case& c : cases) {
    // Run without --fast, while the full render used it, so the cut must also agree across the two
    // pacings.
    ASSERT_EQ(Run("three.orv -o span.wav " + c.args), 0) << c.args << err;
    EXPECT_TRUE(WavSamples(dir / "span.wav") == Frames(full, c.from, c.to)) << c.args;
    const std::string wav = Slurp(dir / "span.wav");
    // Offset 40 holds the byte count of the data chunk, which must tell the span and not the whole
    // piece.
    EXPECT_EQ(U32(wav, 40), wav.size() - 44) << c.args;
    // A stream carries the span's sizes up front.
    ASSERT_EQ(Run("three.orv --stdout " + c.args), 0) << c.args << err;
    const std::string streamed = Slurp(dir / "stdout.bin");
    EXPECT_EQ(streamed, wav) << c.args;
  }
  ASSERT_EQ(Run("three.orv --end 1"), 0);
  EXPECT_NE(err.find(" done.\n"), std::string::npos) << "a span that ends is complete: " << err;
}

TEST_F(Outputs, TrimEndsAtTheLastSoundingFrame) {
  Put(dir / "three.orv", kThreeTracks);
  ASSERT_EQ(Run("--fast three.orv -o full.wav"), 0) << err;
  const std::string totalLine = err.substr(
      err.find("Total time"), err.find('\n', err.find("Total time")) - err.find("Total time"));
  const Samples full = WavSamples(dir / "full.wav");
  std::int64_t last = Frames(full) - 1;
  while (last >= 0 && full[2 * last] == 0 && full[2 * last + 1] == 0) --last;
  ASSERT_GT(last, 44100);
  ASSERT_LT(last + 44100, Frames(full)) << "the piece has a silent tail to trim";

  ASSERT_EQ(Run("--fast three.orv --trim -o trim.wav"), 0) << err;
  EXPECT_TRUE(WavSamples(dir / "trim.wav") == Frames(full, 0, last + 1));
  EXPECT_NE(err.find(totalLine), std::string::npos) << "Total time still tells the piece: " << err;
  ASSERT_EQ(Run("--fast three.orv --trim --stdout"), 0) << err;
  EXPECT_EQ(Slurp(dir / "stdout.bin"), Slurp(dir / "trim.wav"));
  // Through a pipe the header comes first: a render of its own finds the
  // length, and nothing is held back.
  ASSERT_EQ(Shell("'" + kProgram + "' --fast three.orv --trim --stdout 2>/dev/null | cat >piped.wav"),
            0);
  EXPECT_EQ(Slurp(dir / "piped.wav"), Slurp(dir / "trim.wav"));
  ASSERT_EQ(Run("--fast three.orv --trim --start 1 -o late.wav"), 0) << err;
  EXPECT_TRUE(WavSamples(dir / "late.wav") == Frames(full, 44100, last + 1));
}

TEST_F(Outputs, ThePeakLineDescribesTheFramesWritten) {
  // Eight loud tracks clip in the first two seconds; a quiet note follows
  // from the fourth.
  std::string piece;
  for (int t = 0; t < 8; ++t) piece += "@1 v15 o4 l1 c r r;\n";
  piece += "r1 r1 @1 v4 o4 l1 c\n";
  Put(dir / "loud.orv", piece);
  // The line after " done.", and the clipped count it names (0: none).
  const auto peakLine = [this](std::int64_t* clipped) {
    // Without a peak line the text is empty and the count 0.
    const std::size_t at = err.find("peak ");
    const std::string line = at == std::string::npos ? "" : err.substr(at, err.find('\n', at) - at);
    // The levels of the two channels are themselves separated by a comma, so the search begins at
    // "right" to find the one before the count.
    const std::size_t comma = line.find(", ", line.find("right"));
    *clipped = comma == std::string::npos ? 0 : std::stoll(line.substr(comma + 2));
    return line;
  };
  std::int64_t whole = 0;
  ASSERT_EQ(Run("--fast loud.orv -o full.wav"), 0) << err;
  const std::string fullLine = peakLine(&whole);
  // The comparisons below mean something only if the whole render clips.
  ASSERT_GT(whole, 0) << fullLine;

  // Each span begins after the loud notes have ended, so its line must show no clipping although
  // the render before it clipped.
  for (const std::string span : {"--start 2.5", "--start 2.5 --trim", "--start 0:03 --end 7"}) {
    // Starts at -1 so that the 0 expected below has to come from peakLine.
    std::int64_t clipped = -1;
    ASSERT_EQ(Run("--fast loud.orv -o quiet.wav " + span), 0) << span << err;
    const std::string line = peakLine(&clipped);
    EXPECT_EQ(clipped, 0) << span << ": " << line;
    // A minus sign after "peak" puts the left level below full scale.
    EXPECT_NE(line.find("peak -"), std::string::npos) << span << ": " << line;
    EXPECT_NE(line, fullLine) << span;
  }
  // A span through the loud part: some of the clipped samples, each of
  // them at full scale in the file.
  ASSERT_EQ(Run("--fast loud.orv -o part.wav --start 0.01 --end 0.02"), 0) << err;
  std::int64_t clipped = 0;
  peakLine(&clipped);
  std::int64_t fullScale = 0;
  // A sample that reaches the limit without being cut counts here too, so this total may be larger
  // than the clipped count, not smaller.
  for (const std::int16_t v : WavSamples(dir / "part.wav")) fullScale += v == 32767 || v == -32768;
  EXPECT_GT(clipped, 0);
  EXPECT_LT(clipped, whole);
  EXPECT_LE(clipped, fullScale);
  // Two spans that meet inside a block of the render share its clipped
  // samples out between them.
  std::int64_t first = 0;
  std::int64_t second = 0;
  // 0.2 s is frame 8820. ProgramTest finds recordings in multiples of 32768 bytes, 8192 frames, so
  // the cut falls 628 frames into the second such block.
  ASSERT_EQ(Run("--fast loud.orv -o a.wav --end 0.2"), 0) << err;
  peakLine(&first);
  // Ends after the loud part, so the two spans together hold every clipped sample.
  ASSERT_EQ(Run("--fast loud.orv -o b.wav --start 0.2 --end 2.5"), 0) << err;
  peakLine(&second);
  EXPECT_EQ(first + second, whole);
  EXPECT_GT(first, 0);
  EXPECT_GT(second, 0);
  // 2.5 s is 110250 frames, 8820 in the first file and 101430 in the second: no gap and no
  // overlap.
  EXPECT_EQ(Frames(WavSamples(dir / "a.wav")) + Frames(WavSamples(dir / "b.wav")), 110250);
}

// The peak line says where the first clipped sample is: the time of the
// piece (also when the output starts later) and its bar and beat.
TEST_F(Outputs, ThePeakLineSaysWhereTheFirstClippedSampleIs) {
  std::string piece;
  for (int t = 0; t < 8; ++t) piece += "@1 v15 o4 l1 r4 c;\n";
  Put(dir / "late.orv", piece);
  ASSERT_EQ(Run("--fast late.orv -o full.wav"), 0) << err;
  const Samples full = WavSamples(dir / "full.wav");
  std::size_t first = 0;
  while (first < full.size() && full[first] != 32767 && full[first] != -32768) ++first;
  ASSERT_LT(first, full.size());
  const std::string said = ", the first at 0:00.";
  const std::size_t at = err.find(said);
  ASSERT_NE(at, std::string::npos) << err;
  const double ms = std::stod(err.substr(at + said.size(), 3));
  EXPECT_NEAR(ms, static_cast<double>(first / 2) * 1000.0 / 44100.0, 1.0) << err;
  EXPECT_EQ(err.substr(at + said.size() + 3, 16), " (bar 1 beat 2)\n") << err;
  const std::string line = err.substr(err.rfind("peak "));
  ASSERT_EQ(Run("--fast late.orv -o part.wav --start 0.25"), 0) << err;
  EXPECT_EQ(err.substr(err.rfind("peak ")), line) << "the piece's time, not the file's";
  Put(dir / "quiet.orv", "@1 v4 o4 l1 r4 c");
  ASSERT_EQ(Run("--fast quiet.orv"), 0) << err;
  EXPECT_EQ(err.find("clipped"), std::string::npos) << err;
}

TEST_F(Outputs, RefusalsNeedingThePieceTouchNoFile) {
  Put(dir / "three.orv", kThreeTracks);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--solo 4", "orvello2wav: --solo: track 4 is past the last track (the piece has 3)"},
      {"--solo 2 --mute 1,5",
       "orvello2wav: --mute: track 5 is past the last track (the piece has 3)"},
      {"--start 1:00", "orvello2wav: --start 1:00.000 is past the end of the render (0:05.016)"},
      {"--format aiff", "orvello2wav: --format: \"aiff\" is not a format (wav, flac, ogg, mp3, mid)"},
      {"--stems --stdout",
       "orvello2wav: --stems writes one file per track and cannot go to --stdout"},
  };
  for (const auto& [args, message] : cases) {
    Put(dir / "three.wav", "keep me");
    EXPECT_EQ(Run("--fast three.orv " + args), 2) << args;
    EXPECT_NE(err.find(message + "\n"), std::string::npos) << args << ": " << err;
    EXPECT_EQ(Slurp(dir / "three.wav"), "keep me") << args;
    EXPECT_FALSE(fs::exists(dir / "three.wav~")) << args;
  }
}

// An interrupted FLAC file is finished as it stands: every frame recorded
// decodes.
TEST_F(Outputs, InterruptedFlacStaysReadable) {
  std::string longPiece = "l1";
  for (int i = 0; i < 4000; ++i) longPiece += "c";
  Put(dir / "long.orv", longPiece);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(99);
    if (std::freopen("stderr.txt", "w", stderr) == nullptr) ::_exit(98);
    ::execl(kProgram.c_str(), kProgram.c_str(), "long.orv", "-o", "long.flac",
            static_cast<char*>(nullptr));
    ::_exit(97);
  }
  for (int i = 0; i < 200 && Slurp(dir / "stderr.txt").find("%") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const Decoded d = Decode(dir / "long.flac");
  ASSERT_TRUE(d.opened);
  EXPECT_GT(Frames(d.samples), 0);
  EXPECT_EQ(d.declared, Frames(d.samples));
  EXPECT_GT(MeanSquare(d.samples), 1e4);
  EXPECT_EQ(Shell("flac --silent --test long.flac 2>/dev/null"), 0);
}

}  // namespace
