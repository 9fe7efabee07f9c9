// The include pass: what an include line takes in, and where warnings inside included files are named.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MMLTestSupport.h"

namespace orvello {
namespace {

using Lang = MWarning::Lang;
using testing::eventsOf;

// Files by name, found from any folder; the input is "t.orv". A name that
// ends with "/" is a folder, which cannot be read.
MMLIncludes filesOf(std::map<std::string, std::string> files) {
  MMLIncludes in;
  // The input's identity has the same form as the identities the reader gives, its path, so a file
  // that includes "t.orv" is recognised as closing a cycle.
  in.inputIdentity = "t.orv";
  // The reader is called long after this function has returned, so it owns the map; a reference to
  // the parameter would dangle.
  in.read = [files = std::move(files)](const std::string& path, const std::string&) {
    MMLIncludedFile f;
    f.name = path;
    f.identity = path;
    // Filled in before the lookup, because the warning for a missing file quotes it: "looked for
    // gone.orv".
    f.lookedFor = {path};
    const auto it = files.find(path);
    // The outcome keeps its default here, which the compiler reports as a file that is not found.
    if (it == files.end()) return f;
    // A folder has to be an entry of the map to get this far. "lib/" without an entry would count
    // as missing, not as unreadable.
    if (path.back() == '/') {
      f.outcome = MMLIncludedFile::Outcome::Unreadable;
      f.reason = "it is a directory";
      return f;
    }
    f.outcome = MMLIncludedFile::Outcome::Read;
    f.text = it->second;
    return f;
  };
  return in;
}

// The input's name is supplied here and not taken from the compiler, so the lines start with
// "t.orv" even in a test that sets no includes.
std::vector<std::string> englishLines(const MML& m) {
  std::vector<std::string> out;
  for (const MWarning::Record& r : m.warningRecords) {
    out.push_back(MWarning::Line("t.orv", r, Lang::English));
  }
  return out;
}

// A chain of files d1.orv ... dN.orv, each including the next; the input
// includes d1.orv.
std::map<std::string, std::string> chainOf(int n) {
  // The last file includes one that is not in the map. chainOf(17) relies on this: if d17.orv were
  // read in spite of the depth limit, a warning about a missing d18.orv would appear.
  std::map<std::string, std::string> files;
  for (int i = 1; i <= n; ++i) {
    files["d" + std::to_string(i) + ".orv"] = "#INCLUDE \"d" + std::to_string(i + 1) + ".orv\"\n";
  }
  return files;
}

// Builds the tail of a warning located in the innermost file, from its direct includer outwards.
// For 16 it names d15.orv, then d14.orv down to d1.orv, and the input last. innermost must be at
// least 2, since 1 would name a d0.orv.
std::string includedFromChain(int innermost) {
  std::string out = " (included from d" + std::to_string(innermost - 1) + ".orv:1:1";
  for (int i = innermost - 2; i >= 1; --i) out += ", from d" + std::to_string(i) + ".orv:1:1";
  return out + ", from t.orv:1:1)";
}

// Each case: the input, its files, and the warnings in reading order.
TEST(MMLIncludeTest, WarningsNameTheFileAndTheIncludeLines) {
  // Places are file:line:column, counted from 1: the "j" after two blanks on the second line of
  // b.orv is b.orv:2:3. The whole list is compared, so an extra warning or a changed order fails
  // as well as a wrong text.
  const struct {
    const char* name;
    std::string text;
    std::map<std::string, std::string> files;
    std::vector<std::string> english;
  } cases[] = {
      {"a warning two files down names both include lines, innermost first",
       "c\n#INCLUDE \"a.orv\"\nd k\n",
       {{"a.orv", "e\n#INCLUDE \"b.orv\"\n"}, {"b.orv", "f\n  j\n"}},
       {"b.orv:2:3: unsupported command 'j' (track 1) (included from a.orv:2:1, from "
        "t.orv:2:1)",
        "t.orv:3:3: unsupported command 'k' (track 1)"}},
      {"a cycle is named where it closes",
       "#INCLUDE \"a.orv\"\nc\n",
       {{"a.orv", "c\n#INCLUDE \"b.orv\"\n"}, {"b.orv", "d\n#INCLUDE \"a.orv\"\n"}},
       {"b.orv:2:1: 'a.orv' is already being read (it would include itself): it is not "
        "included again (included from a.orv:2:1, from t.orv:1:1)"}},
      {"a file that includes the input",
       "c\n#INCLUDE \"a.orv\"\n",
       {{"a.orv", "#INCLUDE \"t.orv\"\n"}, {"t.orv", "c\n#INCLUDE \"a.orv\"\n"}},
       {"a.orv:1:1: 't.orv' is already being read (it would include itself): it is not included "
        "again (included from t.orv:2:1)"}},
      {"sixteen files deep are read, the seventeenth is not",
       "#INCLUDE \"d1.orv\"\n",
       chainOf(17),
       {"d16.orv:1:1: 'd17.orv' is not included: included files nest at most 16 deep" +
        includedFromChain(16)}},
      {"a missing file, and one that cannot be read",
       "c\n#INCLUDE \"gone.orv\"\n#INCLUDE  \"lib/\"\t\nd\n",
       {{"lib/", ""}},
       {"t.orv:2:1: the included file 'gone.orv' is not found (looked for gone.orv)",
        "t.orv:3:1: the included file 'lib/' cannot be read: it is a directory"}},
      {"blanks of every kind around the path, U+3000 among them",
       "#INCLUDE\xE3\x80\x80\"a.orv\"\t\xE3\x80\x80\nk\n",
       {{"a.orv", "j\n"}},
       {"a.orv:1:1: unsupported command 'j' (track 1) (included from t.orv:1:1)",
        "t.orv:2:1: unsupported command 'k' (track 1)"}},
      {"lines that are not written as one include",
       "#INCLUDE a.orv\n#INCLUDE \"a.orv\" c\n#INCLUDE\n#INCLUDE \"\"\n",
       {{"a.orv", "c\n"}},
       {"t.orv:1:1: an include is written #INCLUDE \"path\" on a line of its own: '#INCLUDE a.orv'",
        "t.orv:2:1: an include is written #INCLUDE \"path\" on a line of its own: "
        "'#INCLUDE \"a.orv\" c'",
        "t.orv:3:1: an include is written #INCLUDE \"path\" on a line of its own: '#INCLUDE'",
        "t.orv:4:1: an include is written #INCLUDE \"path\" on a line of its own: "
        "'#INCLUDE \"\"'"}},
      {"include lines in comments are not read; another tag is not an include",
       "/* \n#INCLUDE \"gone.orv\"\n*/ c `\n#INCLUDE \"gone.orv\"\n` d\n#INCLUDED x\n",
       {},
       {"t.orv:6:1: unknown tag '#INCLUDED'"}},
      {"an include after blanks is a tag that does not start its line",
       "c\n  #INCLUDE \"a.orv\"\n",
       {{"a.orv", "c\n"}},
       {"t.orv:2:3: a tag must start its line: '#INCLUDE'"}},
      {"a macro of an included file called in the input",
       "#INCLUDE \"a.orv\"\n$m\n",
       {{"a.orv", "$m=c k;\n"}},
       {"a.orv:1:6: unsupported command 'k' (track 1) (in $m, called at t.orv:2:1) (included "
        "from t.orv:1:1)"}},
      {"a file included twice is named at each of its include lines",
       "#INCLUDE \"a.orv\"\nk\n#INCLUDE \"a.orv\"\n",
       {{"a.orv", "j\n"}},
       {"a.orv:1:1: unsupported command 'j' (track 1) (included from t.orv:1:1)",
        "t.orv:2:1: unsupported command 'k' (track 1)",
        "a.orv:1:1: unsupported command 'j' (track 1) (included from t.orv:3:1)"}},
      {"an unclosed comment of an included file is named there",
       "#INCLUDE \"a.orv\"\nc\n",
       {{"a.orv", "c /* open\n"}},
       {"a.orv:1:3: a comment opened at 1:3 is never closed (included from t.orv:1:1)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MML m;
    // The reader has to be in place before compile, which runs the include pass.
    m.includes = filesOf(c.files);
    m.compile(c.text);
    EXPECT_EQ(englishLines(m), c.english);
    // The Japanese lines name the same places.
    ASSERT_EQ(m.warningRecords.size(), c.english.size());
    // The place is all that stands before the first ": ", since the colons inside it have no blank
    // after them. For "t.orv:2:1: the included file" that is "t.orv:2:1". The size check above
    // keeps both indexes in range.
    for (std::size_t i = 0; i < c.english.size(); ++i) {
      const std::string ja = MWarning::Line("t.orv", m.warningRecords[i], Lang::Japanese);
      const std::string& en = c.english[i];
      EXPECT_EQ(ja.substr(0, en.find(": ")), en.substr(0, en.find(": "))) << ja;
    }
  }
}

// The text an include line takes in plays as if it were written in its place.
TEST(MMLIncludeTest, IncludedTextPlaysInPlaceOfTheLine) {
  const struct {
    const char* name;
    // The same piece with its include lines replaced by hand, compiled as the reference. The
    // compiler named included further down is the other side: it compiles text, with the include
    // lines still in it.
    std::string included;
    std::string text;
    std::map<std::string, std::string> files;
  } cases[] = {
      {"definitions and macros",
       "#TITLE Lib\n#OPM@1{4 3 31 8 0 5 4 34 1 7 0 0 0 31 6 2 6 3 0 1 1 0 0 1 31 10 0 5 5 44 1 "
       "1 3 0 0 31 5 2 6 4 4 1 1 7 0 1}\n$p=@14-1 o5;\n$p c d e\n",
       "#INCLUDE \"lib.orv\"\n$p c d e\n",
       {{"lib.orv", "#TITLE Lib\n#OPM@1{4 3 31 8 0 5 4 34 1 7 0 0 0 31 6 2 6 3 0 1 1 0 0 1 31 10 "
                    "0 5 5 44 1 1 3 0 0 31 5 2 6 4 4 1 1 7 0 1}\n$p=@14-1 o5;\n"}}},
      // The line after a file with no last line end still starts its line.
      {"a file without its last line end", "c d\n#TITLE x\ne\n", "#INCLUDE \"a.orv\"\n#TITLE x\ne\n",
       {{"a.orv", "c d"}}},
      {"a byte-order mark before an included file's first tag",
       "#TITLE In\nc\n", "#INCLUDE \"a.orv\"\nc\n", {{"a.orv", "\xEF\xBB\xBF#TITLE In\n"}}},
      {"an empty file", "c\nd\n", "c\n#INCLUDE \"a.orv\"\nd\n", {{"a.orv", ""}}},
      // An include line in a comment is not read, wherever the comment opened.
      {"a comment opened in an included file and closed in the input",
       "c /*\n#INCLUDE \"b.orv\"\n*/ d\n", "#INCLUDE \"a.orv\"\n#INCLUDE \"b.orv\"\n*/ d\n",
       {{"a.orv", "c /*\n"}, {"b.orv", "e\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference gets no reader, so an include line that was read here would warn. In the last
    // case such a line stands inside a comment, and reading it would make the two warning texts
    // differ.
    MML written;
    written.compile(c.included);
    MML included;
    included.includes = filesOf(c.files);
    included.compile(c.text);
    EXPECT_EQ(included.Warnings(), written.Warnings());
    EXPECT_EQ(included.MetaTitle(), written.MetaTitle());
    ASSERT_EQ(included.tracks.size(), written.tracks.size());
    // Track 0, which takes the tempo events, is compared too. The ASSERT before the loop matters
    // because both compilers are indexed with the same t.
    for (std::size_t t = 0; t < written.tracks.size(); ++t) {
      EXPECT_EQ(eventsOf(included, t), eventsOf(written, t)) << "track " << t;
    }
  }
}

// Without a reader nothing is read, and each include line says so.
TEST(MMLIncludeTest, WithoutAReaderNoFileIsRead) {
  MML m;
  m.compile("c\n#INCLUDE \"a.orv\"\n");
  EXPECT_EQ(englishLines(m),
            (std::vector<std::string>{"t.orv:2:1: 'a.orv' is not included: no files are read here"}));
}

// A file is asked for once however often it is included; the files and
// the text a piece takes in are bounded.
TEST(MMLIncludeTest, EachFileIsReadOnceAndWhatIsTakenInIsBounded) {
  // Makes a reader for files f1, f2 and so on, whose number is their level. The closure keeps a
  // reference to the caller's counter, so reads has to outlive the compile; the other two values
  // are copied.
  const auto reader = [](int& reads, int levels, std::size_t lastBytes) {
    return [&reads, levels, lastBytes](const std::string& path, const std::string&) {
      ++reads;
      MMLIncludedFile f;
      f.outcome = MMLIncludedFile::Outcome::Read;
      f.name = path;
      // Each file includes the next one four times.
      const int level = std::stoi(path.substr(1));
      // Files above the last level hold only include lines; the last level holds the blanks and
      // one note.
      if (level < levels) {
        for (int i = 0; i < 4; ++i) f.text += "#INCLUDE \"f" + std::to_string(level + 1) + "\"\n";
      } else {
        f.text = std::string(lastBytes, ' ') + "c\n";
      }
      return f;
    };
  };
  // 4^12 files of include lines alone, and 4^3 files of a mebibyte.
  const struct {
    // Twelve levels stay below the nesting limit of 16, so the limit on files is the one reached:
    // written out in full, f12 alone would be taken in 4^11 = 4194304 times.
    int levels;
    // With three levels f3 is wanted 16 times. Each copy has 1048576 blanks and 2 more bytes,
    // together 16777248, just over the limit of 16777216.
    std::size_t lastBytes;
  } cases[] = {{12, 0}, {3, std::size_t{1} << 20}};
  for (const auto& c : cases) {
    int reads = 0;
    MML m;
    m.includes.read = reader(reads, c.levels, c.lastBytes);
    m.compile("#INCLUDE \"f1\"\n");
    // One read for each distinct name: later includes of the same file must reuse its text. The
    // count also shows that the last level was reached before the limit stopped the pass.
    EXPECT_EQ(reads, c.levels);
    // The one extra leaves room for a file beyond those taken in by include lines.
    EXPECT_LE(m.sourceLines.FileCount(), static_cast<std::size_t>(MML::MaxIncludedFiles) + 1);
    EXPECT_LE(m.sourceLines.Text().size(), static_cast<std::size_t>(MML::MaxIncludedText));
    ASSERT_FALSE(m.warningRecords.empty());
    // Only the first record is checked, so the limit must be the first thing reported. The ASSERT
    // above keeps front() off an empty list.
    EXPECT_EQ(m.warningRecords.front().index, MWarning::IncludeTooLarge);
    const std::string text = MWarning::Text(m.warningRecords.front(), Lang::English);
    // The text is compared from the quote that closes the file name, because the file at which the
    // limit is hit differs between the two cases.
    EXPECT_EQ(text.substr(text.find("' is")),
              "' is not included: a piece takes in at most 4096 files and 16777216 bytes of text");
  }
}

// A note written in an included file is placed in that file.
TEST(MMLIncludeTest, NotesNameTheirFile) {
  MML m;
  // Set before compile, as the notes read below come from that run.
  m.recordNotes = true;
  m.includes = filesOf({{"a.orv", "$m=\n  e;\n"}});
  m.compile("#INCLUDE \"a.orv\"\nc $m\n");
  const auto notes = m.Notes();
  // One list for each track: index 0 is the conductor, index 1 the track with both notes.
  ASSERT_EQ(notes.size(), 2u);
  ASSERT_EQ(notes[1].size(), 2u);
  EXPECT_EQ(notes[1][0].file, "");
  EXPECT_EQ(notes[1][0].line, 2);
  EXPECT_EQ(notes[1][0].column, 1);
  // A note played through a macro is placed where the macro's body is written, not where "$m" is
  // called: "e" follows two blanks on the second line of a.orv, hence column 3. endColumn is one
  // past the last character, so a one-letter note ends at 4.
  EXPECT_EQ(notes[1][1].file, "a.orv");
  EXPECT_EQ(notes[1][1].line, 2);
  EXPECT_EQ(notes[1][1].column, 3);
  EXPECT_EQ(notes[1][1].endColumn, 4);
}

}  // namespace
}  // namespace orvello
