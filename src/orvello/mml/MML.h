// The MML compiler.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "orvello/mml/MMLIncludes.h"
#include "orvello/mml/MMLOriginMap.h"
#include "orvello/mml/MMLSourceLines.h"
#include "orvello/mml/MMLTempoMap.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/moscillator/MOscDefinitions.h"
#include "orvello/mwarning/MWarning.h"
#include "orvello/piece/Piece.h"

namespace orvello {

class MTrack;
struct macro;

// The MML compiler: runs the text passes over a piece, interprets the
// commands into track events and makes the Piece of the text. The state is
// public so that the passes (some defined in other sources) and the tests
// can reach it. One compiler compiles one text at a time; the pieces it
// makes are independent of it and of each other.
class MML {
 public:
  // Pieces never need more tracks than this (each track owns a voice that is
  // rendered for the whole piece); past it the interpreter stops.
  static constexpr std::int64_t MaxTracks = 16384;
  // Expanded text beyond this size is not produced by the repeat pass. Each
  // byte can become a note of two 40-byte events, so this also bounds the
  // events of an expanded piece to a few hundred megabytes.
  static constexpr std::int64_t MaxExpandedText = std::int64_t{4} << 20;
  // The bound the passes hold this compiler's text to: MaxExpandedText unless
  // lowered (a fuzz target lowers it, so that no input takes seconds; the
  // bound's own paths are the same).
  std::int64_t expandedTextLimit = MaxExpandedText;

  // A piece takes in at most this many files (each include line that is
  // read counts) and this much text with them: a file past either is not
  // included. A few files that include each other many times over would
  // otherwise grow, or take, without end.
  static constexpr std::int64_t MaxIncludedFiles = 4096;
  static constexpr std::int64_t MaxIncludedText = std::int64_t{16} << 20;
  // The text bound this compiler holds to (a fuzz target lowers it, as it
  // lowers expandedTextLimit).
  std::int64_t includedTextLimit = MaxIncludedText;
  // Included files nest at most this deep.
  static constexpr std::int64_t MaxIncludeDepth = 16;

  MML();
  ~MML();
  MML(const MML&) = delete;
  MML& operator=(const MML&) = delete;

  // Every pass and the finish: the piece the text defines.
  std::shared_ptr<const Piece> Compile(const std::string& text);
  // Resets the state and runs every pass, leaving the recorded tracks in
  // tracks.
  void compile(const std::string& text);
  // The rest of Compile: drops an empty last track, conducts, closes the
  // tracks and moves them, with everything else the text defined, into the
  // piece. The compiler's tracks are then empty.
  std::shared_ptr<const Piece> finish();
  std::int64_t TotalMSec() const;
  // The warnings' texts, one a line, in the order of warningRecords.
  std::string Warnings() const;
  std::string MetaTitle() const { return metaTitle; }
  std::string MetaArtist() const { return metaArtist; }
  std::string MetaCoding() const { return metaCoding; }
  std::string MetaComment() const { return metaComment; }

  // Scanning primitives over string at letter (UTF-8; an invalid byte is
  // U+FFFD of length 1).
  void begin() { letter = 0; }
  char32_t getChar() const;
  void next();
  char32_t getCharNext();
  std::int64_t getUInt(std::int64_t def);
  double getUNumber(double def);
  std::int64_t getSInt(std::int64_t def);
  std::int64_t getDot(std::int64_t len);
  std::int64_t getKeySig();
  std::int64_t len2tick(std::int64_t n) const;

  // Records warning index with its detail (in place of the first "%s" of
  // its text) for the length bytes of input written at from. A warning
  // already recorded for the same place is not repeated (a repeated passage
  // names its mistakes once); the same mistake written again straight after
  // itself on its line (nothing but blanks between) is named in one
  // warning. Compile sorts the warnings by place at its end.
  // more holds the details of the text's later "%s".
  void warning(std::int64_t index, const std::string& detail, MMLOrigin from,
               std::int64_t length = 1, const std::vector<std::string>& more = {});
  // The same for the length bytes at byte at of string.
  void warningAt(std::int64_t index, const std::string& detail, std::int64_t at,
                 std::int64_t length = 1, const std::vector<std::string>& more = {});
  // Drops later warnings about the length bytes of input from `from` on: a
  // warning that names their mistake as a whole has been given.
  void foldWarnings(MMLOrigin from, std::int64_t length);
  // Drops every later warning about the input from pos on (an unclosed
  // comment's warning speaks for all of the text it leaves in place).
  void foldWarningsFrom(std::uint32_t pos);
  // Orders the warnings by their places in reading order (those of one
  // place in the order found).
  void sortWarnings();
  // Makes origins cover string (the identity when a pass is run on a text
  // set directly).
  void syncOrigins();

  // A macro call: the macro's name and where its "$" was.
  struct MacroCall {
    std::string name;
    MMLOrigin site;
  };
  // The notes of each track (index: the track number), in the order emitted,
  // from the note records (empty unless recordNotes was set).
  std::vector<std::vector<NoteSpan>> Notes() const;
  // The places of the macro and slot definitions and of the calls.
  PieceOutline Outline() const;
  // The times of the compiling piece's ticks (those of its conductor).
  MMLTempoMap TempoMap() const { return MMLTempoMap(tracks.empty() ? nullptr : tracks[0].get()); }
  // Engine messages of this compile (limits reached and the like), one line
  // each; the piece keeps them.
  std::vector<std::string> log;

  // Stored warnings stop here; later ones are only counted.
  static constexpr std::size_t MaxWarningRecords = 100000;

  // Text helpers shared by the passes.
  static std::string RemoveWhitespace(const std::string& text);
  // text without the bytes [start, end).
  static std::string Remove(const std::string& text, std::int64_t start,
                            std::int64_t end);
  static bool isWhitespace(char32_t c);
  // text cut at every sep; n separators give n + 1 pieces.
  static std::vector<std::string> Split(const std::string& text, char sep);

  // Passes.
  void removeWhitespacePass();
  void processRepeat();
  void processGroupNotes();
  void process();

  // Command interpreter.
  void firstLetter();
  void note(std::int64_t semitone);
  void rest();
  void atmark();
  std::unique_ptr<MTrack> CreateTrack();
  // The compiler half of CreateTrack: octave, velocity and transposition.
  void CreateTrackState();

  // Passes before white space is removed: include lines, comments, then
  // tags and definitions, then macros.
  // The text with each include line replaced by its file's text (read
  // through includes); sourceLines then knows the files. Include lines in
  // comments are left for the comment pass.
  const std::string& processIncludes(const std::string& text);
  void processComment(const std::string& text);
  void processTags();
  void processMacro();
  std::string findMetaDescN(const std::string& name);
  std::vector<std::string> findMetaDescV(const std::string& name);
  bool replaceMacro(std::vector<macro>& macros);

  std::vector<std::unique_ptr<MTrack>> tracks;
  std::string string;
  std::int64_t trackNo = 1;
  std::int64_t octave = 4;
  bool relativeDir = true;
  std::int64_t velocity = 100;
  bool velDetail = true;
  bool velDir = true;
  std::int64_t length = MUnits::kTicksPerQuarter;
  double tempo = 120.0;
  std::int64_t letter = 0;
  bool keyoff = true;
  std::int64_t gate = 15;
  std::int64_t maxGate = 16;
  std::int64_t form = 3;
  std::int64_t noteShift = 0;
  std::int64_t maxPipe = 0;
  std::int64_t maxSyncSource = 0;
  std::int64_t beforeNote = 0;
  bool portamento = false;
  bool usingPoly = false;
  std::int64_t polyVoice = 1;
  bool polyForce = false;
  std::string metaTitle;
  std::string metaArtist;
  std::string metaCoding;
  std::string metaComment;
  // The timbres, FM gain and wave memories the tag pass defines.
  MOscDefinitions definitions;

  // Set when the track limit stopped the interpreter.
  bool trackLimitHit = false;

  // Where included files come from (set by the caller; kept across
  // compiles).
  MMLIncludes includes;
  // Where the text came from: the input's files and lines, the origin of
  // each byte of string, and the macro calls that origins refer to (entry 0:
  // none).
  MMLSourceLines sourceLines;
  MMLOriginMap origins;
  std::vector<MacroCall> calls;
  // Every macro name defined in the text, for naming a call made too early.
  std::set<std::string> definedMacros;
  // The timbres and waves the text defines, by the form that plays them.
  std::map<std::int64_t, std::set<std::int64_t>> definedSlots;
  // Where each macro definition and timbre or wave definition was read, in
  // input bytes (the piece's outline says it in lines and columns).
  struct MacroPlace {
    std::string name;
    std::uint32_t from = 0;  // the "$"
    std::uint32_t nameFrom = 0;
    std::uint32_t to = 0;  // after the ";"
    std::vector<std::string> parameters;
  };
  std::vector<MacroPlace> macroPlaces;
  struct SlotPlace {
    std::int64_t form = 0;
    std::int64_t number = 0;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
  };
  std::vector<SlotPlace> slotPlaces;
  // Where each music track's commands were read in one file: input bytes
  // from the first command's to the end of the last one's (what a macro
  // brought in, at its call), by the compiler's track number.
  struct TrackPlace {
    std::int64_t track = 0;
    std::size_t file = 0;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
  };
  std::vector<TrackPlace> trackPlaces;
  // The warnings found, in order, and how many more went uncounted in them.
  std::vector<MWarning::Record> warningRecords;
  std::int64_t warningsNotStored = 0;

  // Every note as written, for a player that shows what sounds; kept only
  // when recordNotes is set (a long piece has millions), at most
  // MaxNoteRecords. The place is the input bytes of the note's command.
  struct NoteRecord {
    std::int64_t track = 0;
    std::uint64_t tick = 0;
    std::int64_t ticks = 0;
    std::int64_t noteNo = 0;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
  };
  static constexpr std::size_t MaxNoteRecords = std::size_t{1} << 20;
  bool recordNotes = false;
  std::vector<NoteRecord> noteRecords;
  // The loop marker "!" of each track (index: the track number): where the
  // last one stands and the track's end, once its loop end is recorded.
  struct LoopMark {
    bool set = false;
    bool ended = false;
    std::uint64_t tick = 0;
    std::uint64_t end = 0;
    MMLOrigin origin;
  };
  std::vector<LoopMark> loopMarks;

  // Set while the interpreter runs, so that warnings name their track.
  bool interpreting = false;
  // Where the command being interpreted starts in string, and the "[" of
  // the chord still open in this track (-1: none).
  std::int64_t commandStart = 0;
  std::int64_t chordOpenAt = -1;

 private:
  bool folded(std::uint32_t pos) const;
  static std::string stripWhitespace(const std::string& text, const MMLOriginMap& from,
                                     MMLOriginMap& to);

  // Input spans whose warnings are folded: start -> end.
  std::map<std::uint32_t, std::uint32_t> foldSpans;
  std::set<std::tuple<std::int64_t, std::string, std::uint32_t, std::uint32_t, std::int64_t>>
      seenWarnings;
  std::uint32_t foldedFrom = std::numeric_limits<std::uint32_t>::max();
  // Where the last warning's text ends in the input, and the call it was
  // found in.
  MMLOrigin lastWarningEnd;

  void resetState();
  // Records r, whose place is set, as the next warning.
  void addWarning(MWarning::Record r);
  // Places r at `at` in file: the file's name, the line and column, and the
  // include lines that took the file in.
  void place(MWarning::Record& r, std::size_t file, MMLSourceLines::Position at) const;
  // The include pass's state (MMLInclude.cpp).
  struct IncludeScan;
  // Appends file's text to the input, each include line in it (outside
  // comments) replaced by what includeFile takes in for it.
  void scanIncludes(IncludeScan& scan, std::size_t file);
  // Reads the file that the include line at byte lineStart of file names,
  // and scans it; a warning at the line when that cannot be.
  void includeFile(IncludeScan& scan, std::size_t file, std::int64_t lineStart,
                   const std::string& line);
  // A warning about the include line at byte lineStart of file.
  void includeWarning(std::int64_t index, std::size_t file, std::int64_t lineStart,
                      std::int64_t length, const std::string& detail,
                      const std::vector<std::string>& more = {});
  void trackSeparator();
  // "!": the current track's loop starts here.
  void loopMarker();
  // The current track's text ends: a track with a marker records its loop
  // end (a note tied over it noted), or plays once where the loop is empty.
  void endTrackLoop();
  // Once every track is read: the warnings of loops that do not line up.
  void checkLoops();
  // The piece's loop, of the tracks as the piece holds them (their tempo
  // changes and tails filed) and their lengths as written.
  PieceLoop makeLoop(const std::vector<std::int64_t>& writtenTicks) const;
  // Notes that the command at bytes [from, to) of string was read in track.
  void placeCommand(std::int64_t track, std::int64_t from, std::int64_t to);
  // Reports a chord of the track that was never closed.
  void closeChordCheck();
  std::int64_t noteNumber(std::int64_t s) const;
  void atEnvelope();
  void atLFO();
  void atHwLfo();
  void atPortamento();
  void atFormant();
  // Warns when form selects a timbre or wave slot (sub) that the text never
  // defines; the command starts at commandStart and ends at letter.
  void checkSlot(std::int64_t form, std::int64_t sub);
};

}  // namespace orvello
