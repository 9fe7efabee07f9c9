// The compiler's note records: track, ticks, note number and the input bytes each note came from.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvello/mml/MML.h"

namespace orvello {
namespace {

struct Note {
  std::int64_t track;
  std::uint64_t tick;
  std::int64_t ticks;
  std::int64_t noteNo;
  std::string text;  // the input bytes of the record
  bool operator==(const Note&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Note& n) {
  return os << "{T" << n.track << " @" << n.tick << " +" << n.ticks << " #" << n.noteNo << " '" << n.text << "'}";
}

std::vector<Note> notesOf(const std::string& text) {
  MML m;
  m.recordNotes = true;
  m.compile(text);
  std::vector<Note> out;
  for (const MML::NoteRecord& r : m.noteRecords) {
    out.push_back({r.track, r.tick, r.ticks, r.noteNo, text.substr(r.from, r.to - r.from)});
  }
  return out;
}

TEST(MMLNoteRecordTest, NotesKeepTracksTicksAndTheirText) {
  struct Case {
    const char* text;
    std::vector<Note> want;
  };
  const std::vector<Case> cases = {
      // Lengths, dots, ties and a second track.
      {"c4 d8. e4&8 ; o5 a2",
       {{1, 0, 96, 48, "c4"}, {1, 96, 72, 50, "d8."}, {1, 168, 144, 52, "e4&8"}, {2, 0, 192, 69, "a2"}}},
      // A chord starts its notes together; a comment and line breaks move the text, not the ticks.
      {"[c e]\n/* x */ g",
       {{1, 0, 96, 48, "c"}, {1, 0, 96, 52, "e"}, {1, 96, 96, 55, "g"}}},
      // Each pass of a repeat is a note of its own, from the same text.
      {"/:2 c8 :/", {{1, 0, 48, 48, "c8"}, {1, 48, 48, 48, "c8"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notesOf(c.text), c.want) << c.text;
  }
}

TEST(MMLNoteRecordTest, MacroNotesPointIntoTheDefinition) {
  const std::string text = "$m = e8 ; t60 c $m";
  MML m;
  m.recordNotes = true;
  m.compile(text);
  ASSERT_EQ(m.noteRecords.size(), 2u);
  EXPECT_EQ(text.substr(m.noteRecords[1].from, m.noteRecords[1].to - m.noteRecords[1].from), "e8");
  EXPECT_EQ(m.noteRecords[1].from, text.find("e8"));
}

// What a span says of a note: its times and the places of its first
// character and of the character after its text.
struct Span {
  double startMSec;
  double lengthMSec;
  std::int64_t line, column, endLine, endColumn;
  bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Span& s) {
  return os << "{" << s.startMSec << " ms +" << s.lengthMSec << " ms, " << s.line << ":" << s.column
            << " .. " << s.endLine << ":" << s.endColumn << "}";
}

TEST(MMLNoteRecordTest, NoteSpansTakeTheTempoInForceAndEndAfterTheirText) {
  struct Case {
    const char* text;
    std::vector<Span> track1;
  };
  const std::vector<Case> cases = {
      // A quarter at tempo 60 lasts a second; a macro's note points into its definition.
      {"$m = e8 ; t60 c $m", {{0, 1000, 1, 15, 1, 16}, {1000, 500, 1, 6, 1, 8}}},
      // A tempo change written in a later track times every track from its tick on (the
      // start tempo is 120); a tie across a line break ends on the second line.
      {"c4 d4&\n8 ;\nr4 t60", {{0, 500, 1, 1, 1, 3}, {500, 1500, 1, 4, 2, 2}}},
  };
  for (const Case& c : cases) {
    MML m;
    m.recordNotes = true;
    const auto notes = m.Compile(c.text)->notes;
    ASSERT_GT(notes.size(), 1u) << c.text;
    std::vector<Span> got;
    for (const NoteSpan& n : notes[1]) {
      got.push_back({n.startMSec, n.lengthMSec, n.line, n.column, n.endLine, n.endColumn});
    }
    EXPECT_EQ(got, c.track1) << c.text;
  }
}

// Times of ticks and ticks of times, both ways across a tempo change: a
// quarter (96 ticks) lasts 500 ms at 120, 1000 ms at 60.
TEST(MMLNoteRecordTest, TheTempoMapGoesBothWays) {
  MML m;
  m.compile("c4 t60 c4 c4");
  const MMLTempoMap tempo = m.TempoMap();
  const std::pair<std::int64_t, double> points[] = {
      {0, 0.0}, {48, 250.0}, {96, 500.0}, {144, 1000.0}, {192, 1500.0}, {288, 2500.0}};
  for (const auto& [tick, msec] : points) {
    EXPECT_DOUBLE_EQ(tempo.MSecAt(tick), msec) << tick;
    EXPECT_EQ(tempo.TickAt(msec), tick) << msec;
  }
  EXPECT_EQ(tempo.TickAt(999.0), 143) << "the tick sounding, not the nearest";
  EXPECT_EQ(tempo.TickAt(-1.0), 0);
  EXPECT_EQ(MMLTempoMap().TickAt(500.0), 96) << "the default tempo, 120";
  EXPECT_EQ(m.finish()->writtenTicks, (std::vector<std::int64_t>{0, 288}))
      << "the lengths as written, before the tail";
}

TEST(MMLNoteRecordTest, NothingIsKeptUnlessAsked) {
  MML m;
  const auto piece = m.Compile("t90 cdef");
  EXPECT_TRUE(m.noteRecords.empty());
  for (const auto& track : piece->notes) EXPECT_TRUE(track.empty());
}

}  // namespace
}  // namespace orvello
