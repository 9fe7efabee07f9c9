// MIDI files of the built program read back by Debian's python3-mido and played by timidity:
// the compiler's notes, the tempo map and the controls, and what the options put in the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "orvello/render.h"
#include "support/Files.h"
#include "support/TestDir.h"

namespace orvello {
namespace {

namespace fs = std::filesystem;
using testsupport::ExitStatus;
using testsupport::Put;
using testsupport::Slurp;

const std::string kProgram = std::string(ORVELLO_BINARY_DIR) + "/orvello2wav";
const fs::path kExamples = fs::path(ORVELLO_SOURCE_DIR) / "examples";
// Debian's python, which has Debian's mido (a python on the PATH may not).
const char* const kPython = "/usr/bin/python3";

// mido's reading of a file: one line per message, times in ticks from the
// track's start, notes as on and off paired.
const char* const kDump = R"(
import sys, mido
m = mido.MidiFile(sys.argv[1])
print('file', m.type, m.ticks_per_beat, len(m.tracks), repr(m.length))
for i, t in enumerate(m.tracks):
    tick, on = 0, {}
    for msg in t:
        tick += msg.time
        if msg.type == 'note_on' and msg.velocity > 0:
            on[(msg.channel, msg.note)] = (tick, msg.velocity)
        elif msg.type in ('note_on', 'note_off'):
            start, velocity = on.pop((msg.channel, msg.note))
            print('note', i, msg.channel, start, tick, msg.note, velocity)
        elif msg.type == 'set_tempo':
            print('tempo', i, tick, msg.tempo)
        elif msg.type == 'control_change':
            print('cc', i, msg.channel, tick, msg.control, msg.value)
        elif msg.type == 'pitchwheel':
            print('bend', i, msg.channel, tick, msg.pitch + 8192)
        elif msg.type == 'program_change':
            print('program', i, msg.channel, tick, msg.program)
        elif msg.type == 'end_of_track':
            print('end', i, tick)
        elif msg.type == 'marker':
            print('marker', tick, msg.text)
        elif msg.type in ('track_name', 'copyright', 'text'):
            print('meta', i, msg.type, getattr(msg, 'name', getattr(msg, 'text', '')).replace('\n', ' '))
    if on: print('unended', i, len(on))
)";

struct Note {
  int track;
  int channel;
  long start;
  long end;
  int pitch;
  int velocity;
  bool operator==(const Note&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Note& n) {
  return os << "{" << n.track << " ch" << n.channel << " " << n.start << "-" << n.end << " p"
            << n.pitch << " v" << n.velocity << "}";
}

// What mido reads of a file.
struct Readback {
  int type = -1;
  int ticksPerBeat = 0;
  int tracks = 0;
  double seconds = 0;
  std::vector<std::pair<long, long>> tempos;  // tick, microseconds a quarter
  std::vector<Note> notes;
  // track, channel, tick, controller, value
  std::vector<std::tuple<int, int, long, int, int>> controls;
  std::vector<std::tuple<int, int, long, int>> bends;     // track, channel, tick, value
  std::vector<std::tuple<int, int, long, int>> programs;  // track, channel, tick, program
  std::map<std::pair<int, std::string>, std::string> metas;
  std::vector<std::pair<long, std::string>> markers;  // tick, text
  std::vector<long> ends;
  int unended = 0;

  std::vector<Note> NotesOf(int track) const {
    std::vector<Note> out;
    for (const Note& n : notes) {
      if (n.track == track) out.push_back(n);
    }
    return out;
  }
};

bool MidoThere() {
  return ExitStatus(
             std::system((std::string(kPython) + " -c 'import mido' 2>/dev/null").c_str())) == 0;
}

Readback Read(const fs::path& file) {
  Readback r;
  const fs::path script =
      fs::temp_directory_path() / ("orvello-mido-" + std::to_string(::getpid()) + ".py");
  Put(script, kDump);
  const std::string cmd =
      std::string(kPython) + " '" + script.string() + "' '" + file.string() + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t n; p != nullptr && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
    out.append(buffer, n);
  EXPECT_EQ(p == nullptr ? -1 : ExitStatus(::pclose(p)), 0) << "mido could not read " << file;
  fs::remove(script);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "file") {
      std::string seconds;
      in >> r.type >> r.ticksPerBeat >> r.tracks >> seconds;
      r.seconds = std::stod(seconds);
    } else if (kind == "note") {
      Note n{};
      in >> n.track >> n.channel >> n.start >> n.end >> n.pitch >> n.velocity;
      r.notes.push_back(n);
    } else if (kind == "tempo") {
      int track = 0;
      long tick = 0, micros = 0;
      in >> track >> tick >> micros;
      EXPECT_EQ(track, 0) << "a tempo outside the conductor";
      r.tempos.emplace_back(tick, micros);
    } else if (kind == "cc") {
      int track, channel, number, value;
      long tick;
      in >> track >> channel >> tick >> number >> value;
      r.controls.emplace_back(track, channel, tick, number, value);
    } else if (kind == "bend" || kind == "program") {
      int track, channel, value;
      long tick;
      in >> track >> channel >> tick >> value;
      (kind == "bend" ? r.bends : r.programs).emplace_back(track, channel, tick, value);
    } else if (kind == "end") {
      int track;
      long tick;
      in >> track >> tick;
      r.ends.push_back(tick);
    } else if (kind == "meta") {
      int track;
      std::string type, text;
      in >> track >> type;
      std::getline(in >> std::ws, text);
      r.metas[{track, type}] = text;
    } else if (kind == "marker") {
      long tick;
      std::string text;
      in >> tick >> text;
      r.markers.emplace_back(tick, text);
    } else if (kind == "unended") {
      int track, count;
      in >> track >> count;
      r.unended += count;
    }
  }
  return r;
}

class MidiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MidoThere())
      GTEST_SKIP() << "Debian's python3-mido is not installed (scripts/bootstrap installs it)";
    dir = testsupport::FreshTestDir("midi");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the program in dir; its status, standard error in err.
  int Run(const std::string& args) {
    const std::string cmd = "cd '" + dir.string() + "' && '" + kProgram + "' --lang en " + args +
                            " 2>stderr.txt >stdout.bin";
    const int status = ExitStatus(std::system(cmd.c_str()));
    err = Slurp(dir / "stderr.txt");
    return status;
  }

  fs::path dir;
  std::string err;
};

// Every kind of note the compiler records and each control that maps, by
// hand: gates, a slur to the same pitch and one to another, a chord, a
// tempo change, a glide (c*g) and a detune, volume and pan, velocities.
TEST_F(MidiTest, NotesTempoMapAndControlsAreTheCompilers) {
  Put(dir / "fix.orv",
      "#TITLE Readback\n#ARTIST Someone\n"
      "t150 l8 o5 c d4 @v90 e&e4 f&g q8 a4 @x100 @p30 [ceg] r8 t75 c*g4 @d50 b\n"
      ";\n"
      "o3 v12 c2 r4 c4\n");
  ASSERT_EQ(Run("fix.orv -o fix.mid"), 0) << err;
  EXPECT_NE(err.find("Total time 6.6s"), std::string::npos) << err;
  const Readback r = Read(dir / "fix.mid");
  EXPECT_EQ(r.type, 1);
  EXPECT_EQ(r.ticksPerBeat, 96);
  EXPECT_EQ(r.tracks, 3);
  EXPECT_NEAR(r.seconds, 6.6, 0.002) << "the file ends where the piece does";
  EXPECT_EQ(r.unended, 0);
  EXPECT_EQ(r.tempos, (std::vector<std::pair<long, long>>{{0, 400000}, {576, 800000}}));
  EXPECT_EQ((r.metas.at({0, "track_name"})), "Readback");
  EXPECT_EQ((r.metas.at({0, "copyright"})), "Someone");
  EXPECT_EQ((r.metas.at({1, "track_name"})), "Track 1 (pulse)");
  // Key-on to key-off: 15/16 of a length, then 8/16 after q8.
  EXPECT_EQ(r.NotesOf(1), (std::vector<Note>{
                              {1, 0, 0, 45, 60, 100},
                              {1, 0, 48, 138, 62, 100},
                              {1, 0, 144, 282, 64, 90},  // e&e4: one note
                              {1, 0, 288, 336, 65, 90},  // f&g: f up to g
                              {1, 0, 336, 381, 67, 90},
                              {1, 0, 384, 432, 69, 90},
                              {1, 0, 480, 504, 60, 90},
                              {1, 0, 480, 504, 64, 90},
                              {1, 0, 480, 504, 67, 90},
                              {1, 0, 576, 624, 67, 90},
                              {1, 0, 672, 696, 71, 90},
                          }));
  // v12 is velocity 103; the second track is on the second channel.
  EXPECT_EQ(r.NotesOf(2), (std::vector<Note>{{2, 1, 0, 180, 36, 103}, {2, 1, 288, 378, 36, 103}}));
  const auto has = [&r](int track, long tick, int number, int value) {
    for (const auto& c : r.controls) {
      if (c == std::tuple{track, std::get<1>(c), tick, number, value}) return true;
    }
    return false;
  };
  EXPECT_TRUE(has(1, 480, 7, 100)) << "@x100";
  EXPECT_TRUE(has(1, 480, 10, 30)) << "@p30";
  EXPECT_TRUE(has(1, 0, 7, 127) && has(1, 0, 10, 64)) << "the piece's own volume and centre";
  // The bend range (RPN 0) is the glide's 7 semitones; the glide starts a
  // fifth down (bend 0) and rises to the centre at its end, 96 ticks on,
  // where the detune of 50 cents takes over.
  EXPECT_TRUE(has(1, 0, 101, 0) && has(1, 0, 100, 0) && has(1, 0, 6, 7));
  ASSERT_FALSE(r.bends.empty());
  EXPECT_EQ(r.bends.front(), (std::tuple{1, 0, 576L, 0}));
  EXPECT_EQ(r.bends.back(), (std::tuple{1, 0, 672L, 8192 + 585}));
  for (std::size_t i = 1; i + 1 < r.bends.size(); ++i) {
    EXPECT_LE(std::get<3>(r.bends[i - 1]), std::get<3>(r.bends[i])) << "the glide only rises";
  }
  EXPECT_EQ(r.programs,
            (std::vector<std::tuple<int, int, long, int>>{{1, 0, 0, 80}, {2, 1, 0, 80}}))
      << "the pulse wave as the square lead";
}

// Solo, mute, a span, drums, more than fifteen tracks, stems, standard
// output, and what cannot map, named once each.
TEST_F(MidiTest, OptionsChooseWhatTheFileHolds) {
  std::string many;
  for (int t = 1; t <= 17; ++t) many += (t > 1 ? ";\n" : "") + std::string("o4 c4 d4");
  Put(dir / "many.orv", many + "\n");
  ASSERT_EQ(Run("many.orv -o many.mid --drums 17,4"), 0) << err;
  Readback r = Read(dir / "many.mid");
  ASSERT_EQ(r.tracks, 18);
  std::vector<int> channels;
  for (int t = 1; t <= 17; ++t) channels.push_back(r.NotesOf(t).front().channel);
  EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 9, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 0, 9}))
      << "by number, channel 10 passed over but for the drums, again from 1 after 16";

  Put(dir / "two.orv",
      "t120 l4 o5 c d e f g a b c;\n"
      "@14 @e1,0,10 @'a' o4 c1 c1\n");
  // The scale of track 1, l4 (gate 15/16 of 96 ticks), on the first channel.
  const std::vector<Note> scale = {{1, 0, 0, 90, 60, 100},    {1, 0, 96, 186, 62, 100},
                                   {1, 0, 192, 282, 64, 100}, {1, 0, 288, 378, 65, 100},
                                   {1, 0, 384, 474, 67, 100}, {1, 0, 480, 570, 69, 100},
                                   {1, 0, 576, 666, 71, 100}, {1, 0, 672, 762, 60, 100}};
  ASSERT_EQ(Run("two.orv --mute 1 -o m.mid"), 0) << err;
  r = Read(dir / "m.mid");
  ASSERT_EQ(r.tracks, 2);
  EXPECT_EQ(r.metas.at({1, "track_name"}), "Track 2 (FM timbre 0)");
  EXPECT_EQ(r.NotesOf(1), (std::vector<Note>{{1, 1, 0, 360, 48, 100}, {1, 1, 384, 744, 48, 100}}))
      << "track 2 alone, still on its own channel";
  ASSERT_EQ(Run("two.orv --solo 1 -o s.mid"), 0) << err;
  r = Read(dir / "s.mid");
  EXPECT_EQ(r.tracks, 2);
  EXPECT_EQ(r.notes, scale);
  // What the file cannot hold, once each, for the tracks it holds.
  ASSERT_EQ(Run("two.orv -o both.mid"), 0) << err;
  for (const char* line : {"not in the MIDI file: FM timbres (@14): track 2\n",
                           "not in the MIDI file: envelopes (@e): track 2\n",
                           "not in the MIDI file: formants (@'): track 2\n"}) {
    const std::size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << line << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << line << err;
  }
  EXPECT_NE(err.find("MIDI file: both.mid, 10 notes of tracks 1, 2"), std::string::npos) << err;

  // A span of 1.25 s to 3 s (ticks 240 to 576 at 120): the note sounding at
  // its start is cut there, the one at its end too, and the file lasts the
  // span.
  ASSERT_EQ(Run("two.orv --start 1.25 --end 3 -o span.mid"), 0) << err;
  r = Read(dir / "span.mid");
  EXPECT_EQ(r.NotesOf(1), (std::vector<Note>{{1, 0, 0, 42, 64, 100},
                                             {1, 0, 48, 138, 65, 100},
                                             {1, 0, 144, 234, 67, 100},
                                             {1, 0, 240, 330, 69, 100}}));
  EXPECT_EQ(r.NotesOf(2), (std::vector<Note>{{2, 1, 0, 120, 48, 100}, {2, 1, 144, 336, 48, 100}}));
  EXPECT_NEAR(r.seconds, 1.75, 0.002);
  // --trim ends at the last note's end.
  ASSERT_EQ(Run("two.orv --solo 1 --trim -o trim.mid"), 0) << err;
  EXPECT_EQ(Read(dir / "trim.mid").ends, (std::vector<long>{762, 762}));

  // Stems: each track alone; one sent to a pipe only is not heard and has none.
  Put(dir / "pipe.orv", "@o1,0 l4 c d e f;\n@i2,0 l4 c d e f;\nl2 g a\n");
  ASSERT_EQ(Run("pipe.orv --stems -o p.mid"), 0) << err;
  EXPECT_EQ(Read(dir / "p.mid").tracks, 3) << "the conductor, tracks 2 and 3";
  EXPECT_FALSE(fs::exists(dir / "p.track1.mid"));
  EXPECT_NE(err.find("no stem for track 1: it never sounds"), std::string::npos) << err;
  EXPECT_EQ(Read(dir / "p.track2.mid").notes, (std::vector<Note>{{1, 1, 0, 90, 48, 100},
                                                                 {1, 1, 96, 186, 50, 100},
                                                                 {1, 1, 192, 282, 52, 100},
                                                                 {1, 1, 288, 378, 53, 100}}));
  EXPECT_EQ(Read(dir / "p.track3.mid").notes,
            (std::vector<Note>{{1, 2, 0, 180, 55, 100}, {1, 2, 192, 372, 57, 100}}))
      << "each stem on its track's channel";
  EXPECT_NE(
      err.find("not in the MIDI file: notes sent to a pipe (@o), which are not heard: track 1"),
      std::string::npos)
      << err;

  // Standard output, by --format; nothing rendered, so no peak line.
  ASSERT_EQ(Run("two.orv --stdout --format mid"), 0) << err;
  EXPECT_TRUE(Slurp(dir / "stdout.bin") == Slurp(dir / "both.mid"));
  EXPECT_EQ(err.find("peak"), std::string::npos) << err;

  // A loop that repeats whole is marked where it starts and ends.
  Put(dir / "loop.orv", "l4 c d ! e f\n");
  ASSERT_EQ(Run("loop.orv -o loop.mid"), 0) << err;
  r = Read(dir / "loop.mid");
  EXPECT_EQ(r.notes, (std::vector<Note>{{1, 0, 0, 90, 48, 100},
                                        {1, 0, 96, 186, 50, 100},
                                        {1, 0, 192, 282, 52, 100},
                                        {1, 0, 288, 378, 53, 100}}))
      << "the music once";
  ASSERT_EQ(r.markers.size(), 2u);
  EXPECT_EQ(r.markers[0], (std::pair<long, std::string>{192, "loopStart"}));
  EXPECT_EQ(r.markers[1], (std::pair<long, std::string>{384, "loopEnd"}));
  EXPECT_EQ(Run("loop.orv --loops 3 -o x.mid"), 2);
  EXPECT_NE(err.find("--loops shapes a render"), std::string::npos) << err;

  // What does not go with a MIDI file is refused before anything is written.
  EXPECT_EQ(Run("two.orv --play -o x.mid"), 2);
  EXPECT_NE(err.find("--play plays the rendered sound"), std::string::npos) << err;
  EXPECT_EQ(Run("two.orv --drums 1 -o x.wav"), 2);
  EXPECT_NE(err.find("--drums chooses MIDI channel 10"), std::string::npos) << err;
  EXPECT_EQ(Run("two.orv --drums 3 -o x.mid"), 2);
  EXPECT_NE(err.find("--drums: track 3 is past the last track"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "x.mid"));
}

// A pause longer than one delta holds (28 bits of ticks) is carried over,
// a piece longer than any file of the program holds is cut, and a tempo
// slower than a MIDI file can say is named.
TEST_F(MidiTest, LongPausesAndSlowTempos) {
  Put(dir / "long.orv", "t1000000 c%400000000 d\n");  // o4: c is 48
  ASSERT_EQ(Run("long.orv -o long.mid"), 0) << err;
  Readback r = Read(dir / "long.mid");
  EXPECT_EQ(r.tempos, (std::vector<std::pair<long, long>>{{0, 60}}));
  EXPECT_EQ(r.NotesOf(1), (std::vector<Note>{{1, 0, 0, 375000000, 48, 100},
                                             {1, 0, 400000000, 400000090, 50, 100}}));
  // Longer than the WAV file's bound of every format: cut there, and said.
  Put(dir / "huge.orv", "c%99999999999\n");
  ASSERT_EQ(Run("huge.orv -o huge.mid"), 0) << err;
  EXPECT_NE(err.find("the MIDI file stops at 405:47.701"), std::string::npos) << err;
  EXPECT_NEAR(Read(dir / "huge.mid").seconds, 24347.7, 0.01);
  Put(dir / "slow.orv", "t1 c\n");
  ASSERT_EQ(Run("slow.orv -o slow.mid"), 0) << err;
  EXPECT_EQ(Read(dir / "slow.mid").tempos, (std::vector<std::pair<long, long>>{{0, 0xFFFFFF}}));
  EXPECT_NE(err.find("not in the MIDI file: tempos below 3.58 beats a minute (written as that)\n"),
            std::string::npos)
      << err;
}

// Every example: the notes of each track start where the compiler's notes
// do, at their pitches, and end within them; a track is left out exactly
// when its stem is silent; the file lasts the piece.
TEST_F(MidiTest, EveryExampleHoldsTheCompilersNotes) {
  RenderOptions options;
  options.stems = true;
  options.includes.read = [](const std::string& path, const std::string&) {
    IncludedFile f;
    f.name = f.identity = path;
    if (fs::exists(kExamples / path)) {
      f.outcome = IncludedFile::Outcome::Read;
      f.text = Slurp(kExamples / path);
    }
    return f;
  };
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    if (entry.path().extension() != ".orv" || testsupport::IncludedByAnExample(entry.path()))
      continue;
    SCOPED_TRACE(entry.path().filename().string());
    const Rendering compiled = Render(Slurp(entry.path()), options);
    ASSERT_EQ(Run("'" + entry.path().string() + "' -o piece.mid"), 0) << err;
    const Readback r = Read(dir / "piece.mid");
    // The file ends on the first tick at or after the piece's end.
    ASSERT_FALSE(r.tempos.empty());
    const double tickMSec = static_cast<double>(r.tempos.back().second) / 96000.0;
    EXPECT_GE(r.seconds * 1000, static_cast<double>(compiled.totalMSec) - 0.5);
    EXPECT_LE(r.seconds * 1000, static_cast<double>(compiled.totalMSec) + tickMSec + 0.5);
    EXPECT_EQ(r.unended, 0);
    // The file's tracks, by the music track each is named for.
    std::map<std::int64_t, int> fileTrack;
    for (const auto& [key, name] : r.metas) {
      if (key.first > 0 && key.second == "track_name")
        fileTrack[std::stoll(name.substr(6))] = key.first;
    }
    for (std::int64_t t = 1; t <= compiled.tracks; ++t) {
      const std::vector<std::int16_t>& stem = compiled.stems[static_cast<std::size_t>(t - 1)];
      const bool sounds =
          std::any_of(stem.begin(), stem.end(), [](std::int16_t s) { return s != 0; });
      ASSERT_EQ(fileTrack.count(t) > 0, sounds) << "track " << t;
      if (!sounds) continue;
      const std::vector<Note> got = r.NotesOf(fileTrack[t]);
      const auto& spans = compiled.notes[static_cast<std::size_t>(t - 1)];
      ASSERT_EQ(got.size(), spans.size()) << "track " << t;
      std::multimap<std::pair<long, int>, long> written;
      for (const auto& n : spans)
        written.insert({{n.startTick, static_cast<int>(n.pitch)}, n.lengthTicks});
      for (const Note& n : got) {
        const auto it = written.find({n.start, n.pitch});
        ASSERT_NE(it, written.end()) << n << " of track " << t;
        EXPECT_GE(n.end, n.start);
        EXPECT_LE(n.end - n.start, it->second) << n;
        written.erase(it);
      }
    }
  }
}

// timidity with freepats plays every example's file: it reads every note,
// its sound starts where the first note does and goes on past the last
// note's start. (It ends its render when the sound dies away, about two
// seconds after the last note ends, not at the file's end.)
TEST_F(MidiTest, TimidityPlaysEveryExample) {
  if (!fs::exists("/etc/timidity/freepats.cfg")) {
    GTEST_SKIP() << "timidity and freepats are not installed (scripts/bootstrap installs them)";
  }
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    if (entry.path().extension() != ".orv" || testsupport::IncludedByAnExample(entry.path()))
      continue;
    SCOPED_TRACE(entry.path().filename().string());
    ASSERT_EQ(Run("'" + entry.path().string() + "' -o piece.mid"), 0) << err;
    const std::string cmd = "cd '" + dir.string() +
                            "' && timidity -c /etc/timidity/freepats.cfg --preserve-silence -Ow "
                            "-o timidity.wav piece.mid >timidity.txt 2>&1";
    ASSERT_EQ(ExitStatus(std::system(cmd.c_str())), 0) << Slurp(dir / "timidity.txt");
    EXPECT_NE(Slurp(dir / "timidity.txt").find("Notes lost totally: 0"), std::string::npos)
        << Slurp(dir / "timidity.txt");
    const std::string wav = Slurp(dir / "timidity.wav");
    ASSERT_GT(wav.size(), 44u);
    const std::size_t frames = (wav.size() - 44) / 4;
    std::size_t first = frames;
    for (std::size_t f = 0; f < frames && first == frames; ++f) {
      if (testsupport::U16(wav, 44 + 4 * f) != 0 || testsupport::U16(wav, 46 + 4 * f) != 0)
        first = f;
    }
    const Readback r = Read(dir / "piece.mid");
    // The tempo map as mido reads it gives each note's time.
    const auto seconds = [&r](long tick) {
      double s = 0;
      long at = 0, micros = 500000;
      for (const auto& [t, m] : r.tempos) {
        if (t > tick) break;
        s += static_cast<double>(t - at) * static_cast<double>(micros) / 96e6;
        at = t;
        micros = m;
      }
      return s + static_cast<double>(tick - at) * static_cast<double>(micros) / 96e6;
    };
    long firstOn = -1, lastOn = 0;
    for (const Note& n : r.notes) {
      if (firstOn < 0 || n.start < firstOn) firstOn = n.start;
      lastOn = std::max(lastOn, n.start);
    }
    EXPECT_NEAR(static_cast<double>(first) / 44100.0, seconds(firstOn), 0.1);
    EXPECT_GT(static_cast<double>(frames) / 44100.0, seconds(lastOn));
    EXPECT_LT(static_cast<double>(frames) / 44100.0, r.seconds + 3.0);
  }
}

}  // namespace
}  // namespace orvello
