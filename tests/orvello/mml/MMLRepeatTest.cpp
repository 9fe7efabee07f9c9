// Tests of the repeat pass and of note groups.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MMLTestSupport.h"

namespace orvello {
namespace {

using testing::Ev;
using testing::eventsOf;
using testing::expectTextPass;
using testing::TextCase;
using testing::warningLine;

constexpr MEventStatus On = MEventStatus::NoteOn;
constexpr MEventStatus Off = MEventStatus::NoteOff;

TEST(MMLRepeatTest, Expansion) {
  const TextCase cases[] = {
      {"/:3cd:/", "cdcdcd", ""},
      {"/:cd:/", "cdcd", ""},
      {"/:0c:/", "", ""},
      {"/:9223372036854775807:/c", "c", ""},  // an empty body, at once
      {"/:1c/d:/", "c", ""},
      {"/:3c/d:/", "cdcdc", ""},
      {"/:3c/d/e:/", "cdecdecd", ""},  // a later break replaces an earlier one
      {"/:2a/:2b:/c:/", "abbcabbc", ""},
      {"x/:2a/:3b/c:/:/y", "xabcbcbabcbcby", ""},
      {"C4/:2D:/", "c4dd", ""},
      {"a/b", "a/b", ""},      // "/" outside a repeat stays
      {":/c", ":/c", ""},      // so does an end without a start
      {"/:2c", "/:2c", warningLine(1)},
      {"/:2c/:3d", "/:2c/:3d", warningLine(1)},  // once however many are open
      {"/:2c/d", "/:2cd", warningLine(1)},       // the break "/" is still removed
  };
  expectTextPass(cases, [](MML& m, const std::string& t) {
    m.string = t;
    m.processRepeat();
  });
}

TEST(MMLRepeatTest, UpperCaseCommandsPlay) {
  MML m;
  m.compile("C4");
  const std::vector<Ev> want = {{MEventStatus::NoteOn, 48, 100, 0},
                                {MEventStatus::NoteOff, 48, 100, 90}};
  EXPECT_EQ(eventsOf(m, 1), want);
}

TEST(MMLRepeatTest, ExpansionIsBounded) {
  struct BoundCase {
    const char* text;
    std::size_t wantSize;
    char wantFirst;
  } const cases[] = {
      // The over-large repeat is written once; later repeats are too.
      {"/:999999999c:/", 1, 'c'},
      {"/:999999999c:/d/:3e:/", 3, 'c'},
      {"/:99999999999999999999cd:/", 2, 'c'},
      // Nested: the inner levels fit (1000000 c), the outer one does not.
      {"/:1000/:1000/:1000c:/:/:/", 1000000, 'c'},
  };
  for (const auto& c : cases) {
    MML m;
    const std::vector<std::string>& log = m.log;
    m.string = c.text;
    m.processRepeat();
    EXPECT_EQ(m.string.size(), c.wantSize) << c.text;
    EXPECT_LE(static_cast<std::int64_t>(m.string.size()), MML::MaxExpandedText) << c.text;
    EXPECT_EQ(m.string[0], c.wantFirst) << c.text;
    ASSERT_EQ(log.size(), 1u) << c.text;
    EXPECT_NE(log[0].find(std::to_string(MML::MaxExpandedText)), std::string::npos) << log[0];
    EXPECT_EQ(m.Warnings(), "") << c.text;
  }
}

TEST(MMLRepeatTest, RepeatsUpToTheBoundExpandFully) {
  MML m;
  const std::vector<std::string>& log = m.log;
  m.string = "/:" + std::to_string(MML::MaxExpandedText / 4) + "cdef:/";  // exactly the bound
  m.processRepeat();
  EXPECT_EQ(static_cast<std::int64_t>(m.string.size()), MML::MaxExpandedText);
  EXPECT_EQ(m.string.substr(0, 8), "cdefcdef");
  EXPECT_TRUE(log.empty());
}

TEST(MMLRepeatTest, BoundedRepeatCompilesWhatThereIs) {
  MML m;
  const std::vector<std::string>& log = m.log;
  m.compile("/:999999999 c:/");
  EXPECT_EQ(m.tracks[1]->NumEvents(), 2);
  EXPECT_EQ(log.size(), 1u);
}

TEST(MMLGroupNotesTest, Rewriting) {
  const TextCase cases[] = {
      {"{ceg}4", "c%32e%32g%32", ""},
      {"{cdefg}4", "c%19d%19e%20f%19g%19", ""},
      {"{c+de-}8", "c+%16d%16e-%16", ""},
      {"{ceg}", "c%32e%32g%32", ""},
      {"l8{ceg}", "l8c%16e%16g%16", ""},
      {"l4.{ceg}", "l4.c%48e%48g%48", ""},
      {"{ceg}4.", "c%48e%48g%48", ""},
      {"{ceg}%30", "c%10e%10g%10", ""},
      // The last part is cut to the length, not overflowed past it.
      {"{cd}%9223372036854775807", "c%4611686018427387904d%4611686018427387903", ""},
      {"{ceg}4&8", "c%48e%48g%48", ""},
      {"{ceg}4&d", "c%32e%32g%32&d", ""},  // a slur after the group stays
      {"{c4e}4", "c%484e%48", ""},         // own digits follow the tick count
      {"{c>d}4", "c%48>d%48", ""},
      {"{cr}4", "c%48r%48", ""},
      {"x{a{bc}4", "x{ab%48c%48", ""},     // the inner "{" restarts the group
      {"{}4c", "c", ""},
      {"{ceg", "{ceg", warningLine(6)},
      {"c}4d", "c}4d", warningLine(7)},    // a stray brace stays, with its length
      {"{c}4}d{e", "c%96}d{e", warningLine(7) + warningLine(6)},
  };
  expectTextPass(cases, [](MML& m, const std::string& t) {
    m.string = t;
    m.processGroupNotes();
  });
}

// A "}" with no group start is reported and kept, with what follows it: its
// neighbours stay apart. The one warning speaks for the "}" and the length
// after it, which the interpreter then reads as characters it does not know.
TEST(MMLGroupNotesTest, StrayCloseStaysInTheText) {
  const std::string stray = warningLine(7);
  const struct {
    const char* text;
    std::vector<Ev> want;  // events of track 1
    std::string warnings;
  } cases[] = {
      {"c}", {{On, 48, 100, 0}, {Off, 48, 100, 90}}, stray},
      // The length after it is not the note's.
      {"c}8d",
       {{On, 48, 100, 0}, {Off, 48, 100, 90}, {On, 50, 100, 96}, {Off, 50, 100, 186}}, stray},
      // Without the brace "o5" would set the octave.
      {"o}5c", {{On, 48, 100, 0}, {Off, 48, 100, 90}}, stray},
      // The inner "{" restarted the group, so the outer "}" has no start
      // and the outer "{" is left over (the warnings in the order written).
      {"{c{de}4}8",
       {{On, 48, 100, 0}, {Off, 48, 100, 90}, {On, 50, 100, 96}, {Off, 50, 100, 141},
        {On, 52, 100, 144}, {Off, 52, 100, 189}},
       warningLine(0, "{") + stray},
      // A brace that a macro's text brings in.
      {"$q=c};$q d",
       {{On, 48, 100, 0}, {Off, 48, 100, 90}, {On, 50, 100, 96}, {Off, 50, 100, 186}}, stray},
  };
  for (const auto& c : cases) {
    MML m;
    m.compile(c.text);
    EXPECT_EQ(eventsOf(m, 1), c.want) << c.text;
    EXPECT_EQ(m.Warnings(), c.warnings) << c.text;
  }
}

// The parts of a group add up to its length and each running sum is the
// nearest integer to d x length / count.
TEST(MMLGroupNotesTest, PartsAddUpToTheGroupLength) {
  for (int count = 1; count <= 13; ++count) {
    for (const char* len : {"4", "8", "2.", "%7", "%100", "1"}) {
      std::string text = "{";
      for (int i = 0; i < count; ++i) {
        text += "c";
      }
      text += std::string("}") + len;
      MML m;
      m.string = text;
      m.processGroupNotes();
      MML probe;
      probe.string = std::string("c") + len;
      probe.begin();
      probe.next();
      const bool ticks = probe.getChar() == U'%';
      if (ticks) {
        probe.next();
      }
      const std::int64_t n = probe.getUInt(0);
      const std::int64_t total = probe.getDot(ticks ? n : 384 / n);

      std::int64_t sum = 0;
      int d = 0;
      for (std::size_t at = m.string.find('%'); at != std::string::npos;
           at = m.string.find('%', at + 1)) {
        sum += std::stoll(m.string.substr(at + 1));
        ++d;
        const double exact = static_cast<double>(d) * static_cast<double>(total) / count;
        EXPECT_LE(std::abs(static_cast<double>(sum) - exact), 0.5) << text << " note " << d;
      }
      EXPECT_EQ(d, count) << text;
      EXPECT_EQ(sum, total) << text;
    }
  }
}

TEST(MMLGroupNotesTest, GroupPlaysWithTheRewrittenLengths) {
  MML m;
  m.compile("{ceg}4c");
  const std::vector<std::uint64_t> onTicks = {0, 32, 64, 96};
  std::vector<std::uint64_t> got;
  for (const auto& e : eventsOf(m, 1)) {
    if (e.status == MEventStatus::NoteOn) {
      got.push_back(e.tick);
    }
  }
  EXPECT_EQ(got, onTicks);
}

}  // namespace
}  // namespace orvello
