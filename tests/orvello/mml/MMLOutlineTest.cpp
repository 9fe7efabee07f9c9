// The piece's outline: where macros, timbres and waves are defined and the macros called.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MMLTestSupport.h"

namespace orvello {
namespace {

SourceSpan at(std::int64_t line, std::int64_t column, std::int64_t endLine, std::int64_t endColumn,
              std::string file = "") {
  return SourceSpan{std::move(file), line, column, endLine, endColumn};
}

// A reader of included files that finds every one, holding text.
auto everyFileHolds(std::string text) {
  return [text](const std::string& path, const std::string&) {
    MMLIncludedFile f;
    f.name = f.identity = path;
    f.outcome = MMLIncludedFile::Outcome::Read;
    f.text = text;
    return f;
  };
}

// Definitions with and without parameters, a redefinition, calls nested in
// a body and in arguments, a call in a repeat (named once), and definitions
// of every slot kind; places from 1, ends after the text.
TEST(MMLOutline, NamesEveryDefinitionAndCall) {
  MML m;
  const auto piece = m.Compile(
      "$a = c ;\n"                        // 1
      "$b{x, y} = %x $a %y ;\n"           // 2
      "#OPM@3{4 5 31 5 0 0 0 23 1 1 3 0 0 20 10 3 7 8 0 1 1 3 0 0 31 3 0 0 0 25 1 1 7 0 0 31 12 "
      "3 7 10 2 1 1 7 0 0}\n"             // 3
      "#WAV13 2,80ff00\n"                 // 4
      "#WAV10 1,0123\n"                   // 5
      "/: $b{d,$a} :/ $a;\n"              // 6
      "$a = e ;\n"                        // 7
      "$a\n");                            // 8
  const PieceOutline& o = piece->outline;
  ASSERT_EQ(o.macros.size(), 3u);
  EXPECT_EQ(o.macros[0].name, "a");
  EXPECT_EQ(o.macros[0].nameAt, at(1, 2, 1, 3));
  EXPECT_EQ(o.macros[0].definition, at(1, 1, 1, 9));
  EXPECT_EQ(o.macros[1].name, "b");
  EXPECT_EQ(o.macros[1].parameters, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(o.macros[1].definition, at(2, 1, 2, 22));
  EXPECT_EQ(o.macros[2].nameAt, at(7, 2, 7, 3));

  std::vector<std::pair<std::string, SourceSpan>> calls;
  for (const PieceOutline::Call& c : o.calls) calls.emplace_back(c.name, c.at);
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, SourceSpan>>{
                       {"a", at(2, 15, 2, 17)},
                       {"b", at(6, 4, 6, 6)},
                       {"a", at(6, 9, 6, 11)},
                       {"a", at(6, 16, 6, 18)},
                       {"a", at(8, 1, 8, 3)},
                   }));

  ASSERT_EQ(o.slots.size(), 3u);
  EXPECT_EQ(o.slots[0].form, 14);
  EXPECT_EQ(o.slots[0].number, 3);
  EXPECT_EQ(o.slots[0].at.line, 3);
  EXPECT_EQ(o.slots[0].at.column, 1);
  EXPECT_EQ(o.slots[1].form, 10);
  EXPECT_EQ(o.slots[1].number, 1);
  EXPECT_EQ(o.slots[1].at, at(5, 1, 5, 14));
  EXPECT_EQ(o.slots[2].form, 13);
  EXPECT_EQ(o.slots[2].number, 2);
  EXPECT_EQ(o.slots[2].at, at(4, 1, 4, 16));
}

// A definition in an included file is placed in that file.
TEST(MMLOutline, DefinitionsInAnIncludedFile) {
  MML m;
  m.includes.read = everyFileHolds("\n$lib = cde ;\n#WAV13 4,80\n");
  const auto piece = m.Compile("#INCLUDE \"lib.orv\"\n$lib $lib\n");
  const PieceOutline& o = piece->outline;
  ASSERT_EQ(o.macros.size(), 1u);
  EXPECT_EQ(o.macros[0].nameAt, at(2, 2, 2, 5, "lib.orv"));
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].at, at(2, 1, 2, 5));
  EXPECT_EQ(o.calls[1].at, at(2, 6, 2, 10));
  ASSERT_EQ(o.slots.size(), 1u);
  EXPECT_EQ(o.slots[0].at, at(3, 1, 3, 12, "lib.orv"));
}

// Tracks as the interpreter read them: a ";" in a comment, a tag or a
// macro definition starts none, nor does one after a track that has
// nothing yet (settings only, or ";;"); a macro's notes are at the call;
// the empty track a last ";" leaves has no place.
TEST(MMLOutline, TracksWhereTheCompilerReadThem) {
  MML m;
  const auto piece = m.Compile(
      "/* a ; b */ t120 ;\n"  // 1
      "#TITLE one; two\n"     // 2
      "$m = e f ;\n"          // 3
      "c d $m ;;\n"           // 4
      "`x;y` g ;\n"           // 5
      "$m ;\n");              // 6
  std::vector<std::pair<std::int64_t, SourceSpan>> tracks;
  for (const PieceOutline::Track& t : piece->outline.tracks) tracks.emplace_back(t.number, t.at);
  EXPECT_EQ(tracks, (std::vector<std::pair<std::int64_t, SourceSpan>>{
                        {1, at(1, 13, 4, 9)},
                        {2, at(5, 7, 5, 10)},
                        {3, at(6, 1, 6, 5)},
                    }));
  EXPECT_EQ(piece->MusicTracks(), 3);
}

// A track written partly in an included file has a place in each file.
TEST(MMLOutline, ATrackAcrossAnIncludedFile) {
  MML m;
  m.includes.read = everyFileHolds("g a\n");
  const auto piece = m.Compile("c\n#INCLUDE \"lib.orv\"\nd ; e\n");
  std::vector<std::pair<std::int64_t, SourceSpan>> tracks;
  for (const PieceOutline::Track& t : piece->outline.tracks) tracks.emplace_back(t.number, t.at);
  EXPECT_EQ(tracks, (std::vector<std::pair<std::int64_t, SourceSpan>>{
                        {1, at(1, 1, 3, 4)},
                        {1, at(1, 1, 1, 4, "lib.orv")},
                        {2, at(3, 5, 3, 6)},
                    }));
}

}  // namespace
}  // namespace orvello
