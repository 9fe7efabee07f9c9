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

TEST(MMLNoteRecordTest, MacroNotesPointIntoTheDefinitionAndTemposAreKept) {
  const std::string text = "$m = e8 ; t60 c $m";
  MML m;
  m.recordNotes = true;
  m.compile(text);
  ASSERT_EQ(m.noteRecords.size(), 2u);
  EXPECT_EQ(text.substr(m.noteRecords[1].from, m.noteRecords[1].to - m.noteRecords[1].from), "e8");
  EXPECT_EQ(m.noteRecords[1].from, text.find("e8"));
  ASSERT_EQ(m.tempoRecords.size(), 1u);
  EXPECT_EQ(m.tempoRecords[0].tick, 0u);
  EXPECT_EQ(m.tempoRecords[0].tempo, 60.0);
}

TEST(MMLNoteRecordTest, NothingIsKeptUnlessAsked) {
  MML m;
  m.compile("t90 cdef");
  EXPECT_TRUE(m.noteRecords.empty());
  EXPECT_TRUE(m.tempoRecords.empty());
}

}  // namespace
}  // namespace orvello
