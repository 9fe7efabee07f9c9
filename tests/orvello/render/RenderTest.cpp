// Tests of the embedding API's render.
#include "orvello/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "orvello/session/Session.h"

namespace orvello {
namespace {

constexpr std::int64_t kChunkFrames = 8192;

// Chords in a polyphonic track, a pipe from track 2 into track 3.
const char* const kPipedChords =
    "#USING POLY 4\n@pl4 o4 l2 [ceg] [dfa] ;\n@0 o6 @o1,0 l4 cdef ;\n@0 o5 @i4,0 l4 cdef";

bool silent(const Rendering& r, std::int64_t fromFrame, std::int64_t toFrame) {
  return std::all_of(r.samples.begin() + 2 * fromFrame, r.samples.begin() + 2 * toFrame,
                     [](std::int16_t s) { return s == 0; });
}

// The data part of the program's file is the smallest whole number of 8192
// frame chunks whose bytes exceed (T x 176400 + 176400) / 1000.
TEST(RenderTest, LengthIsTheProgramsChunkCount) {
  struct Case {
    const char* text;
    std::int64_t totalMSec;
    std::int64_t chunks;
  };
  const Case cases[] = {
      // The total is the longest track plus three seconds: 529376 expected
      // bytes make 17 chunks for the empty piece.
      {"", 3000, 17},
      // Four whole notes at tempo 120: 8000 + 3000 ms, 1940576 bytes.
      {"l1cdef", 11000, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Rendering r = Render(c.text);
    EXPECT_EQ(r.totalMSec, c.totalMSec);
    const std::int64_t expectedBytes = (c.totalMSec * 176400 + 176400) / 1000;
    EXPECT_EQ(c.chunks, expectedBytes / 32768 + 1);
    EXPECT_EQ(ExpectedDataBytes(c.totalMSec), expectedBytes);
    EXPECT_EQ(r.Frames(), c.chunks * kChunkFrames);
    EXPECT_EQ(static_cast<std::int64_t>(r.samples.size()), r.Frames() * Rendering::Channels);
    EXPECT_FALSE(r.truncated);
  }
}

// A rest too long for 64-bit milliseconds makes a negative playing time (the
// tick-to-sample conversion goes out of range): no data at all, and the
// expected size is computed without overflow.
TEST(RenderTest, PlayingTimeBeyondTheRangeGivesNoData) {
  const Rendering r = Render("Cr%9223372036854775807t");
  EXPECT_LT(r.totalMSec, 0);
  EXPECT_EQ(r.Frames(), 0);
  EXPECT_FALSE(r.truncated);
}

// The compiled piece as records: warnings with their places and texts, and
// each track's notes with their times and places.
TEST(RenderTest, CompileGivesWarningRecordsAndNotes) {
  const Rendering r = Compile("t60 c4 d8;\n  e2 k;\n$m=o5c z;\n$m");
  EXPECT_TRUE(r.samples.empty());
  ASSERT_EQ(r.warningRecords.size(), 2u);
  const WarningRecord& k = r.warningRecords[0];
  EXPECT_EQ(k.index, 0);
  EXPECT_EQ(k.detail, "k");
  EXPECT_EQ(k.line, 2);
  EXPECT_EQ(k.column, 6);
  EXPECT_EQ(k.track, 2);
  EXPECT_EQ(k.macro, "");
  EXPECT_EQ(k.english, "unsupported command 'k'");
  EXPECT_EQ(k.japanese, "対応していないコマンド 'k' があります。");
  EXPECT_EQ(r.warnings, k.japanese + "\n" + r.warningRecords[1].japanese + "\n");
  const WarningRecord& z = r.warningRecords[1];
  EXPECT_EQ(z.line, 3);
  EXPECT_EQ(z.column, 8);
  EXPECT_EQ(z.macro, "m");
  EXPECT_EQ(z.track, 3);
  EXPECT_EQ(z.callLine, 4);
  EXPECT_EQ(z.callColumn, 1);
  EXPECT_EQ(r.moreWarnings, 0);

  ASSERT_EQ(r.notes.size(), 3u);
  ASSERT_EQ(r.notes[0].size(), 2u);
  ASSERT_EQ(r.notes[1].size(), 1u);
  ASSERT_EQ(r.notes[2].size(), 1u);
  const Note& c = r.notes[0][0];
  const Note& d = r.notes[0][1];
  const Note& e = r.notes[1][0];
  const Note& fromMacro = r.notes[2][0];
  EXPECT_EQ(c.track, 1);
  EXPECT_EQ(c.startTick, 0);
  EXPECT_EQ(c.lengthTicks, 96);
  EXPECT_DOUBLE_EQ(c.startMSec, 0);
  EXPECT_DOUBLE_EQ(c.lengthMSec, 1000);  // a quarter at tempo 60
  EXPECT_EQ(c.pitch, 48);
  EXPECT_EQ(c.line, 1);
  EXPECT_EQ(c.column, 5);
  EXPECT_EQ(c.endLine, 1);
  EXPECT_EQ(c.endColumn, 7);
  EXPECT_EQ(d.startTick, 96);
  EXPECT_EQ(d.lengthTicks, 48);
  EXPECT_DOUBLE_EQ(d.startMSec, 1000);
  EXPECT_DOUBLE_EQ(d.lengthMSec, 500);
  EXPECT_EQ(d.column, 8);
  EXPECT_EQ(e.track, 2);
  EXPECT_EQ(e.lengthTicks, 192);
  EXPECT_EQ(e.line, 2);
  EXPECT_EQ(e.column, 3);
  EXPECT_EQ(fromMacro.pitch, 60);
  EXPECT_EQ(fromMacro.track, 3);
  EXPECT_EQ(fromMacro.startTick, 0);
  EXPECT_EQ(fromMacro.line, 3);  // the place in the definition
  EXPECT_EQ(fromMacro.column, 6);

  // A render gives the same description.
  const Rendering rendered = Render("t60 c4 d8;\n  e2 k;\n$m=o5c z;\n$m", 8192);
  ASSERT_EQ(rendered.notes.size(), 3u);
  EXPECT_EQ(rendered.notes[0].size(), 2u);
  EXPECT_EQ(rendered.warningRecords.size(), 2u);
  EXPECT_EQ(rendered.warnings, r.warnings);
  const auto fields = [](const Note& n) {
    return std::tie(n.track, n.startTick, n.lengthTicks, n.startMSec, n.lengthMSec, n.pitch, n.line,
                    n.column, n.endLine, n.endColumn, n.file);
  };
  for (std::size_t t = 0; t < r.notes.size(); ++t) {
    ASSERT_EQ(rendered.notes[t].size(), r.notes[t].size()) << "track " << t + 1;
    for (std::size_t i = 0; i < r.notes[t].size(); ++i) {
      EXPECT_TRUE(fields(rendered.notes[t][i]) == fields(r.notes[t][i]))
          << "track " << t + 1 << ", note " << i;
    }
  }
}

// Tempo changes during a track move the later notes' milliseconds.
TEST(RenderTest, NoteTimesFollowTheTempoChanges) {
  const Rendering r = Compile("c4 t60 c4 t240 c4");
  ASSERT_EQ(r.notes.size(), 1u);
  ASSERT_EQ(r.notes[0].size(), 3u);
  EXPECT_DOUBLE_EQ(r.notes[0][0].lengthMSec, 500);
  EXPECT_DOUBLE_EQ(r.notes[0][1].startMSec, 500);
  EXPECT_DOUBLE_EQ(r.notes[0][1].lengthMSec, 1000);
  EXPECT_DOUBLE_EQ(r.notes[0][2].startMSec, 1500);
  EXPECT_DOUBLE_EQ(r.notes[0][2].lengthMSec, 250);
}

// Each track's first sound is the form in force at its first note; the bars
// start every whole note under the tempo changes, up to the playing time.
TEST(RenderTest, FirstSoundsAndBars) {
  const Rendering r = Compile("t60 c1 t120 c1 c1;\n@14-1 @5 c @6 d; @4 r1 @10-3 e @2;");
  ASSERT_EQ(r.sounds.size(), 3u);
  EXPECT_EQ(r.sounds[0].form, 3) << "a voice's first form, the pulse";
  EXPECT_EQ(r.sounds[0].variant, 0);
  EXPECT_EQ(r.sounds[1].form, 5);
  EXPECT_EQ(r.sounds[2].form, 10);
  EXPECT_EQ(r.sounds[2].variant, 3);
  // 4 s, 2 s and 2 s of bars, then the three seconds of the ending: bars at
  // 0, 4, 6 and 8 s, and within the last three seconds every 2 s.
  const std::vector<double> bars = {0, 4000, 6000, 8000, 10000};
  EXPECT_EQ(r.totalMSec, 11000);
  EXPECT_EQ(r.barsMSec, bars);
}

// A warning's end, and the calls around a macro call in another macro ($b's
// text calls $a, defined only later, so that $a expands at $b's call).
TEST(RenderTest, WarningRecordsHaveTheirEndsAndOuterCalls) {
  const Rendering r = Compile("$b=$a;\n$a=c kk;\ne $b");
  ASSERT_EQ(r.warningRecords.size(), 2u);
  const WarningRecord& w = r.warningRecords[1];
  EXPECT_EQ(w.line, 2);
  EXPECT_EQ(w.column, 6);
  EXPECT_EQ(w.endLine, 2);
  EXPECT_EQ(w.endColumn, 8);
  EXPECT_EQ(w.macro, "a");
  EXPECT_EQ(w.callLine, 1);
  EXPECT_EQ(w.callColumn, 4);
  ASSERT_EQ(w.outerCalls.size(), 1u);
  EXPECT_EQ(w.outerCalls[0].macro, "b");
  EXPECT_EQ(w.outerCalls[0].line, 3);
  EXPECT_EQ(w.outerCalls[0].column, 3);
}

// The JSON form of the warnings (--check --json's, with the text itself
// named "") holds what the records hold: places, code, both texts, the
// track, the macro calls innermost first, an included file's name and the
// include line that took it in.
TEST(RenderTest, WarningsJsonHoldsTheRecords) {
  Includes includes;
  includes.read = [](const std::string& path, const std::string&) {
    IncludedFile f;
    f.outcome = IncludedFile::Outcome::Read;
    f.name = f.identity = path;
    f.text = "c j\n";
    return f;
  };
  const CompiledPiece piece("$b=$a;\n$a=c kk;\ne $b\n#INCLUDE \"part.orv\"\n", includes);
  const nlohmann::json list = nlohmann::json::parse(piece.WarningsJson());
  const std::vector<WarningRecord>& records = piece.Info().warningRecords;
  ASSERT_EQ(list.size(), records.size());
  ASSERT_EQ(list.size(), 3u);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const nlohmann::json& w = list[i];
    const WarningRecord& r = records[i];
    EXPECT_EQ(w.at("file"), r.file);
    EXPECT_EQ(w.at("line"), r.line);
    EXPECT_EQ(w.at("column"), r.column);
    EXPECT_EQ(w.at("endLine"), r.endLine);
    EXPECT_EQ(w.at("endColumn"), r.endColumn);
    EXPECT_EQ(w.at("code"), r.index);
    EXPECT_EQ(w.at("severity"), "warning");
    EXPECT_EQ(w.at("message").at("en"), r.english);
    EXPECT_EQ(w.at("message").at("ja"), r.japanese);
    EXPECT_EQ(w.at("track"), r.track >= 0 ? nlohmann::json(r.track) : nlohmann::json());
  }
  const nlohmann::json calls = {{{"macro", "a"}, {"file", ""}, {"line", 1}, {"column", 4}},
                                {{"macro", "b"}, {"file", ""}, {"line", 3}, {"column", 3}}};
  EXPECT_EQ(list[1].at("calls"), calls);
  EXPECT_EQ(list[1].at("includedFrom"), nlohmann::json::array());
  EXPECT_EQ(list[2].at("file"), "part.orv");
  const nlohmann::json from = {{{"file", ""}, {"line", 4}, {"column", 1}}};
  EXPECT_EQ(list[2].at("includedFrom"), from);
}

// Reads of any size, whole chunks or not, give the render's samples, stems
// and peak line; a stream of a piece compiled once gives the same again.
TEST(RenderTest, AStreamReadsTheRender) {
  RenderOptions options;
  options.stems = true;
  const CompiledPiece piece(kPipedChords);
  const Rendering whole = Render(piece, options);
  ASSERT_EQ(whole.stems.size(), 3u);
  for (const std::int64_t step : {std::int64_t{1000}, kChunkFrames, std::int64_t{3 * 8192 + 17}}) {
    SCOPED_TRACE(step);
    Stream stream(piece, options);
    EXPECT_EQ(stream.Error(), "");
    EXPECT_EQ(stream.TotalFrames(), whole.Frames());
    EXPECT_FALSE(stream.Truncated());
    std::vector<std::int16_t> mix;
    std::vector<std::vector<std::int16_t>> stems(3);
    std::vector<std::int16_t> out(static_cast<std::size_t>(2 * step));
    std::vector<std::vector<std::int16_t>> stemOut(3, out);
    std::int16_t* const stemPointers[] = {stemOut[0].data(), stemOut[1].data(), stemOut[2].data()};
    for (;;) {
      const std::int64_t n = stream.Read(out.data(), step, stemPointers);
      if (n == 0) break;
      EXPECT_TRUE(n == step || stream.Position() == whole.Frames()) << "short only at the end";
      mix.insert(mix.end(), out.begin(), out.begin() + 2 * n);
      for (std::size_t t = 0; t < 3; ++t) {
        stems[t].insert(stems[t].end(), stemOut[t].begin(), stemOut[t].begin() + 2 * n);
      }
    }
    EXPECT_EQ(stream.Position(), whole.Frames());
    EXPECT_EQ(stream.Read(out.data(), step), 0);
    EXPECT_TRUE(mix == whole.samples);
    EXPECT_TRUE(stems == whole.stems);
    EXPECT_EQ(stream.PeakLine(), whole.peak);
  }
  EXPECT_EQ(whole.peak.rfind("peak ", 0), 0u) << whole.peak;
  // Cut short: the stream says so from the start.
  RenderOptions capped;
  capped.maxFrames = kChunkFrames;
  Stream cut(piece, capped);
  EXPECT_TRUE(cut.Truncated());
  EXPECT_EQ(cut.TotalFrames(), kChunkFrames);
}

// A looping piece: its loop is known from the compile, the render options
// choose the passes and the fade, and the render says which frames a file
// marks; a render that does not hold the pass whole marks none.
TEST(RenderTest, LoopsAndFadeAndTheLoopPointsOfARender) {
  const CompiledPiece piece("t120 l8 o5 c4 ! cdefgfed ; o3 l4 c ! c g c g");
  ASSERT_TRUE(piece.Info().loop.has_value());
  const Loop loop = *piece.Info().loop;
  EXPECT_EQ(loop.startFrame, 22050);
  EXPECT_EQ(loop.passFrames, 88200);
  EXPECT_TRUE(loop.linedUp);
  RenderOptions options;
  options.loops = 3;
  options.fadeFrames = 44100;
  const Rendering r = Render(piece, options);
  EXPECT_EQ(r.loopPoints, (LoopPoints{22050 + 2 * 88200, 88200}));
  // The fade's end and silence after it, up to the end of the render.
  const std::int64_t end = 22050 + 3 * 88200 + 44100;
  ASSERT_GT(r.Frames(), end);
  const auto silent = [](std::int16_t v) { return v == 0; };
  EXPECT_TRUE(std::all_of(r.samples.begin() + 2 * end, r.samples.end(), silent));
  EXPECT_FALSE(std::all_of(r.samples.begin() + 2 * (end - 44100),
                           r.samples.begin() + 2 * (end - 22050), silent));
  RenderOptions one;
  EXPECT_EQ(Render(piece, one).loopPoints, (LoopPoints{22050, 88200}));
  one.maxFrames = 8 * kChunkFrames;
  EXPECT_EQ(Render(piece, one).loopPoints, std::nullopt);
  EXPECT_FALSE(Compile("t120 c d e").loop.has_value());
}

TEST(RenderTest, NoteSoundsAndFadesWhileRestIsSilent) {
  const Rendering note = Render("c4");
  EXPECT_TRUE(note.warnings.empty());
  // The note starts at frame 0 and has been released long before the end.
  EXPECT_FALSE(silent(note, 0, 4410));
  EXPECT_TRUE(silent(note, note.Frames() - kChunkFrames, note.Frames()));
  const Rendering rest = Render("r1");
  EXPECT_TRUE(silent(rest, 0, rest.Frames()));
}

TEST(RenderTest, WarningsAndTagsArePassedOn) {
  const Rendering r = Render("#TITLE Morning\n#ARTIST Ann\n#COMMENT one\n#COMMENT two\nc k");
  EXPECT_EQ(r.title, "Morning");
  EXPECT_EQ(r.artist, "Ann");
  EXPECT_EQ(r.comment, "one\r\ntwo");
  EXPECT_EQ(r.warnings, "対応していないコマンド 'k' があります。\n");
  EXPECT_FALSE(silent(r, 0, 4410));
}

// A second render in the same process must not see the first one's
// sequencer or output state: the same text gives the same samples, also
// after a different piece and after a cut-short one.
TEST(RenderTest, RendersAreIndependent) {
  const std::string text = "t140 l8 o5 @1 cegb>c<bge; @4 o3 l2 c g";
  const Rendering first = Render(text);
  Render("@2 l16 /:8 cdefg:/");
  Render(text, kChunkFrames);
  const Rendering again = Render(text);
  ASSERT_FALSE(silent(first, 0, first.Frames()));
  EXPECT_EQ(again.samples, first.samples);
  EXPECT_EQ(again.totalMSec, first.totalMSec);
}

// The FM noise LFO draws from the shared random source while it renders; a
// second render must draw the same values again.
TEST(RenderTest, NoiseLfoRendersTheSameTwice) {
  const std::string text = "@14 @mh3,230,100,60,6,3 o5 l2 c e g";
  const Rendering first = Render(text);
  const Rendering again = Render(text);
  ASSERT_FALSE(silent(first, 0, first.Frames()));
  EXPECT_EQ(again.samples, first.samples);
}

TEST(RenderTest, MaxFramesCutsWholeChunks) {
  const Rendering full = Render("l1 cdef");
  struct Case {
    std::int64_t maxFrames;
    std::int64_t frames;
  };
  const Case cases[] = {{0, 0}, {-5, 0}, {kChunkFrames - 1, 0}, {kChunkFrames, kChunkFrames},
                        {3 * kChunkFrames + 100, 3 * kChunkFrames}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxFrames);
    const Rendering r = Render("l1 cdef", c.maxFrames);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.Frames(), c.frames);
    EXPECT_TRUE(std::equal(r.samples.begin(), r.samples.end(), full.samples.begin()));
    EXPECT_EQ(r.totalMSec, full.totalMSec);
  }
  // A limit above the piece's length changes nothing.
  const Rendering roomy = Render("l1 cdef", full.Frames() + kChunkFrames);
  EXPECT_FALSE(roomy.truncated);
  EXPECT_EQ(roomy.samples, full.samples);
}

TEST(RenderTest, StemsAreTheSolosAndMutingLeavesTheRest) {
  RenderOptions withStems;
  withStems.stems = true;
  const Rendering all = Render(kPipedChords, withStems);
  ASSERT_EQ(all.error, "");
  EXPECT_EQ(all.tracks, 3);
  EXPECT_EQ(all.samples, Render(kPipedChords).samples) << "stems leave the mix as it is";
  ASSERT_EQ(all.stems.size(), 3u);
  for (int t = 1; t <= 3; ++t) {
    SCOPED_TRACE(t);
    RenderOptions solo;
    solo.solo = {t};
    const Rendering alone = Render(kPipedChords, solo);
    EXPECT_EQ(alone.samples.size(), all.samples.size());
    EXPECT_EQ(all.stems[static_cast<std::size_t>(t - 1)], alone.samples);
    EXPECT_TRUE(alone.stems.empty());
  }
  const auto silence = [](const std::vector<std::int16_t>& s) {
    return std::all_of(s.begin(), s.end(), [](std::int16_t v) { return v == 0; });
  };
  EXPECT_TRUE(silence(all.stems[1])) << "track 2 only feeds its pipe";
  EXPECT_FALSE(silence(all.stems[0]));
  EXPECT_FALSE(silence(all.stems[2]));

  RenderOptions mute;
  mute.mute = {1, 2};
  RenderOptions solo3;
  solo3.solo = {3};
  EXPECT_EQ(Render(kPipedChords, mute).samples, Render(kPipedChords, solo3).samples);
  // Solo and mute together: the solo list less the muted ones.
  RenderOptions both;
  both.solo = {1, 3};
  both.mute = {1};
  EXPECT_EQ(Render(kPipedChords, both).samples, Render(kPipedChords, solo3).samples);
}

TEST(RenderTest, ATrackThePieceLacksIsAnError) {
  const struct {
    std::vector<int> solo, mute;
    const char* error;
  } cases[] = {
      {{}, {4}, "mute: track 4 is past the last track (the piece has 3)"},
      {{0}, {}, "solo: track 0 is not a music track (they count from 1)"},
      {{1}, {2, 9}, "mute: track 9 is past the last track (the piece has 3)"},
  };
  for (const auto& c : cases) {
    RenderOptions o;
    o.solo = c.solo;
    o.mute = c.mute;
    const Rendering r = Render(kPipedChords, o);
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_EQ(Stream(CompiledPiece(kPipedChords), o).Error(), c.error);
  }
}

// A piece of more voices than a render may make is refused, with the
// figures, before any voice is made; one of exactly that many is not.
TEST(RenderTest, APieceBeyondTheVoicesARenderMayMakeIsAnError) {
  const auto piece = [](int tracks) {
    std::string text = "#USING POLY 64 force\n";
    for (int t = 0; t < tracks; ++t) text += "r1 c;";
    return text;
  };
  const Rendering over = Render(piece(1025));
  EXPECT_EQ(over.error, "the piece cannot be rendered: its 1025 tracks have 65600 voices in all, "
                        "more than the 65536 a render may have (13 KiB each: about "
                        "1 GiB)");
  EXPECT_TRUE(over.samples.empty());
  // (Compiled only: its voices would take 850 MB.)
  Session most;
  most.Compile(piece(1024));
  EXPECT_EQ(most.Refusal(), "");
}

}  // namespace
}  // namespace orvello
