// The compiler's warnings and their messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvello {

// The compiler's fixed warning messages, in Japanese and in English, and the
// records and lines that name where each one was found. A "%s" in a text
// takes a detail.
class MWarning {
 public:
  static constexpr std::int64_t UnknownCommand = 0;
  static constexpr std::int64_t UnclosedRepeat = 1;
  static constexpr std::int64_t UnopenedComment = 2;
  static constexpr std::int64_t UnclosedComment = 3;
  static constexpr std::int64_t RecursiveMacro = 4;
  static constexpr std::int64_t UnclosedArgQuote = 5;
  static constexpr std::int64_t UnclosedGroup = 6;
  static constexpr std::int64_t UnopenedGroup = 7;
  static constexpr std::int64_t BadMacroName = 8;
  // The classic table ends here; the messages below name mistakes that the
  // nine above report poorly or not at all.
  static constexpr std::int64_t ClassicCount = 9;
  static constexpr std::int64_t UnknownTag = 9;
  static constexpr std::int64_t UnclosedChord = 10;
  static constexpr std::int64_t UnopenedChord = 11;
  static constexpr std::int64_t UndefinedMacro = 12;
  static constexpr std::int64_t MacroDefinedLater = 13;
  static constexpr std::int64_t MoreWarnings = 14;
  static constexpr std::int64_t CommentNeverClosed = 15;
  static constexpr std::int64_t TagNotAtLineStart = 16;
  static constexpr std::int64_t MacroDefinitionForm = 17;
  static constexpr std::int64_t DefinitionInsideStatement = 18;
  static constexpr std::int64_t DefinitionWithoutEnd = 19;
  static constexpr std::int64_t TooFewNumbers = 20;
  static constexpr std::int64_t TooManyNumbers = 21;
  static constexpr std::int64_t UnreadNumber = 22;
  static constexpr std::int64_t UndefinedTimbre = 23;
  static constexpr std::int64_t UndefinedWave = 24;
  static constexpr std::int64_t TimbrePastLast = 25;
  static constexpr std::int64_t IncludeNotFound = 26;
  static constexpr std::int64_t IncludeUnreadable = 27;
  static constexpr std::int64_t IncludeCycle = 28;
  static constexpr std::int64_t IncludeTooDeep = 29;
  static constexpr std::int64_t IncludeTooLarge = 30;
  static constexpr std::int64_t IncludeForm = 31;
  static constexpr std::int64_t IncludesNotRead = 32;
  static constexpr std::int64_t LoopMarkerAgain = 33;
  static constexpr std::int64_t EmptyLoop = 34;
  static constexpr std::int64_t TrackPastLoopStart = 35;
  static constexpr std::int64_t LoopsApart = 36;
  static constexpr std::int64_t Count = 37;

  // Lines a warnings block shows before it sums up the rest.
  static constexpr std::size_t MaxLines = 100;
  // Characters of a detail a line quotes before it cuts the rest.
  static constexpr std::size_t MaxDetail = 40;

  enum class Lang { Japanese, English };

  // A macro call a warning was found in: the macro, and where it was called
  // (file as in Record).
  struct Call {
    std::string macro;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::string file;
    bool operator==(const Call&) const = default;
  };
  // The include line that took a file in: the file that holds it (as in
  // Record) and its place.
  struct Site {
    std::string file;
    std::int64_t line = 0;
    std::int64_t column = 0;
    bool operator==(const Site&) const = default;
  };

  // One warning as found: what, and where the text that caused it was
  // written (line and column from 1; 0 when unknown), up to the place after
  // it. Inside an expanded macro the place is in the macro's definition and
  // the call is named too. Inside an included file the place is in that
  // file, and the include lines that took it in are named.
  struct Record {
    std::int64_t index = 0;
    std::string detail;
    // The details of the text's second and later "%s".
    std::vector<std::string> moreDetails;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::int64_t endLine = 0;
    std::int64_t endColumn = 0;
    std::int64_t track = -1;  // -1: found before the text was split into tracks
    std::string macro;        // the macro's name, empty outside macros
    std::int64_t callLine = 0;
    std::int64_t callColumn = 0;
    // Where a macro call lies in another macro's text: the calls around the
    // one above, outward.
    std::vector<Call> outerCalls;
    // The file of the place, and of the call site: empty for the input
    // itself, else the included file's name.
    std::string file;
    std::string callFile;
    // The include lines that took the place's file in, innermost first.
    std::vector<Site> includedFrom;
    bool operator==(const Record&) const = default;
  };

  // The Japanese text of index; an empty text for an index outside the table.
  static std::string GetString(std::int64_t index);
  static std::string GetString(std::int64_t index, Lang lang);
  // The text of r with its details in place, as one line: control
  // characters and bytes that are not UTF-8 shown escaped (\n, \x01), the
  // first detail cut past MaxDetail characters.
  static std::string Text(const Record& r, Lang lang);
  // A detail as a line shows it; cut: past MaxDetail characters with
  // "...". The first detail quotes the text and is cut; the later ones (a
  // count, a reason, the places looked at) are shown whole.
  static std::string Quoted(const std::string& detail, bool cut = true);
  // The macro calls r was found in, innermost first: the call of r.macro,
  // then r.outerCalls; none outside macros.
  static std::vector<Call> Calls(const Record& r);
  // What follows a warning's text where its track is known: " (track 2)",
  // "（トラック 2）"; nothing before the text was split into tracks.
  static std::string TrackNote(const Record& r, Lang lang);
  // The line that sums up count warnings not shown ("3 more warnings").
  static std::string More(std::int64_t count, Lang lang);
  // "NAME:LINE:COL: TEXT", then the track, the macro calls and the include
  // lines where known; NAME names the input, an included file its own name.
  static std::string Line(const std::string& name, const Record& r, Lang lang);
  // The lines of a warnings block: at most MaxLines, then one line that says
  // how many more there were. Each line ends with "\n".
  // uncounted is the number of warnings found past the stored records.
  static std::string Block(const std::string& name, const std::vector<Record>& records, Lang lang,
                           std::int64_t uncounted = 0);
  // "ja" or "en"; nothing for another text.
  static std::optional<Lang> Named(const std::string& name);
  // Japanese when the first of LC_ALL, LC_MESSAGES and LANG that is set and
  // not empty begins with "ja" or names EUC-JP ("eucJP", "EUC-JP"); else
  // English (also for "C", "POSIX" and no locale at all).
  static Lang FromLocale(const char* lcAll, const char* lcMessages, const char* lang);
  // Whether a comes before b in the order the text is read: by the place of
  // the include lines that hold them, outermost first, then by their own.
  static bool ReadBefore(const Record& a, const Record& b);
};

}  // namespace orvello
