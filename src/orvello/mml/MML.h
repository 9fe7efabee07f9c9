// The MML compiler.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "orvello/mml/MMLOriginMap.h"
#include "orvello/mml/MMLSourceLines.h"
#include "orvello/mml/MMLTempoMap.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/mwarning/MWarning.h"

namespace orvello {

class MSequencer;
class MTime;
class MTrack;
class MMLEventDispatcher;
struct macro;

// The MML compiler: runs the text passes over a piece, interprets the
// commands into track events and hands the tracks to its sequencer.
// The state is public so that the passes (some defined in other sources)
// and the tests can reach it.
class MML {
 public:
  // Record function of the sequencer: a chunk of interleaved stereo samples
  // and the index of its first value.
  using WaveRecorder = std::function<void(double*, std::int64_t)>;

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

  // Chunks of the sequencer's buffers unless a caller asks for another size.
  static constexpr std::int64_t DefaultSequencerMultiple = 32;

  MML();
  ~MML();
  MML(const MML&) = delete;
  MML& operator=(const MML&) = delete;

  // Facade operations.
  // Resumes a paused piece, else Compile and Start.
  void Play(const std::string& text);
  // Every pass and the hand-over to the sequencer, ending with
  // "compileComplete"; nothing is rendered until Start.
  void Compile(const std::string& text);
  // Starts the sequencer on the compiled tracks.
  void Start();
  // Replaces the sequencer by one of multiple chunks per buffer on time
  // (before Compile), with the compiler's listeners attached.
  void UseSequencer(std::int64_t multiple, MTime time);
  // Play without its tail: resets the state and runs every pass, leaving the
  // recorded tracks in tracks (the sequencer, when present, is disconnected).
  void compile(const std::string& text);
  // The rest of Compile: drops an empty last track, conducts, chooses the
  // channels, closes the tracks, hands them to the sequencer, creates the
  // pipes and sync sources and dispatches "compileComplete".
  void compileTail();
  // compileTail, then Start.
  void playTail();
  void Stop();
  void SampleData();
  void SetWaveRecorder(WaveRecorder f);
  std::int64_t TotalMSec() const;
  std::string Warnings() const { return warningStr; }
  std::int64_t VoiceCount() const;
  bool IsPaused() const;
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

  // Records warning index with its detail for the length bytes of input
  // written at from, and appends its text (detail in place of the first
  // "%s") to warningStr. A warning already recorded for the same place is
  // not repeated (a repeated passage names its mistakes once); the same
  // mistake written again straight after itself on its line (nothing but
  // blanks between) is named in one warning. Compile sorts the warnings by
  // place at its end.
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
  // Orders the warnings by line and column (those of one place in the order
  // found) and writes warningStr again in that order.
  void sortWarnings();
  // Makes origins cover string (the identity when a pass is run on a text
  // set directly).
  void syncOrigins();

  // A macro call: the macro's name and where its "$" was.
  struct MacroCall {
    std::string name;
    MMLOrigin site;
  };
  // A note as the compiler emitted it, for tools that show the piece: its
  // track, start and length in ticks and in milliseconds (under the tempo
  // changes of the piece), pitch (60 is o5 c) and where it was written (in a
  // macro: in the definition): the place of its first character and of the
  // character after its text.
  struct NoteSpan {
    std::int64_t track = 0;
    std::int64_t startTick = 0;
    std::int64_t lengthTicks = 0;
    double startMSec = 0;
    double lengthMSec = 0;
    std::int64_t pitch = 0;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::int64_t endLine = 0;
    std::int64_t endColumn = 0;
  };
  // The notes of each track (index: the track number), in the order emitted,
  // from the note records (empty unless recordNotes was set).
  std::vector<std::vector<NoteSpan>> Notes() const;
  // The times of the compiled piece's ticks.
  MMLTempoMap TempoMap() const { return MMLTempoMap(tracks.empty() ? nullptr : tracks[0].get()); }
  // Each music track's length as written, in ticks, before the tail every
  // one gets (index: the track number; entry 0, the conductor, is 0); set
  // by compileTail.
  std::vector<std::int64_t> writtenTicks;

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

  // Passes before white space is removed: comments, then tags and
  // definitions, then macros.
  void processComment(const std::string& text);
  void processTags();
  void processMacro();
  std::string findMetaDescN(const std::string& name);
  std::vector<std::string> findMetaDescV(const std::string& name);
  bool replaceMacro(std::vector<macro>& macros);

  std::unique_ptr<MSequencer> sequencer;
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
  std::string warningStr;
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
  // The compiler's own listener table.
  std::unique_ptr<MMLEventDispatcher> dispatcher;

  // Set when the track limit stopped the interpreter.
  bool trackLimitHit = false;

  // Where the text came from: the input's lines, the origin of each byte of
  // string, and the macro calls that origins refer to (entry 0: none).
  MMLSourceLines sourceLines;
  MMLOriginMap origins;
  std::vector<MacroCall> calls;
  // Every macro name defined in the text, for naming a call made too early.
  std::set<std::string> definedMacros;
  // The timbres and waves the text defines, by the form that plays them.
  std::map<std::int64_t, std::set<std::int64_t>> definedSlots;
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
  void trackSeparator();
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

// Creates the compiler with its sequencer and wires the sequencer's
// notifications through to the compiler's listener table.
std::unique_ptr<MML> NewMML();
// A compiler whose sequencer has the given multiple and time facility from the
// start, so that a caller choosing them does not make and drop the default.
std::unique_ptr<MML> NewMMLWithSequencer(std::int64_t multiple, MTime time);

}  // namespace orvello
