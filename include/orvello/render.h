// Orvello as a library: compile MML, then render it to 16-bit stereo samples, whole or as a stream.
#pragma once

// A piece renders at 44100 frames per second, in memory, on the calling
// thread (and the render threads it starts), with no files, no timers and no
// sleeping.
//
// The samples are exactly the data part of the WAV file that orvello2wav
// writes for the same text: the piece is rendered in chunks of 8192 frames
// until the bytes exceed (totalMSec x 176400 + 176400) / 1000 (the playing
// time and a millisecond), so the length is the smallest whole number of
// chunks above that.
//
// Three ways in, one path under them:
//   Render(text)            compile and render in one call;
//   CompiledPiece(text)     compile once, then Render(piece) or a Stream of
//                           it as often as wanted;
//   Stream(piece, options)  pull the samples a few frames at a time, as a
//                           player or an encoder takes them.
// A compiled piece is a value: what it defines (FM timbres and gain, wave
// memories) belongs to it alone, and every render has its own random stream
// and channels. Whatever was compiled or rendered before in the process, a
// render gives the program's bytes, and any number of pieces and renders
// may run at once on any threads (a CompiledPiece may be shared between
// them; one Stream is used by one thread at a time).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvello {

// A file that an #INCLUDE "path" line names, as the program embedding the
// library finds it (the library reads no files itself).
struct IncludedFile {
  enum class Outcome {
    Read,        // text holds the file's text
    NotFound,    // lookedFor lists the places tried
    Unreadable,  // found but not read: reason says why
  };
  Outcome outcome = Outcome::NotFound;
  // The file as warnings name it, and what tells it from every other file
  // (two names of one file give one identity), so that a file that would
  // include itself is seen.
  std::string name;
  std::string identity;
  // Each line ends with "\n".
  std::string text;
  std::vector<std::string> lookedFor;
  std::string reason;
};

// Where the files of a text's include lines come from. Without read, no
// include line takes anything in (each is a warning).
struct Includes {
  // path as written, from the file that holds the line: its name as read
  // gave it, empty for the text itself.
  std::function<IncludedFile(const std::string& path, const std::string& from)> read;
  // The identity of the text's own file, if it has one.
  std::string identity;
};

// One warning as the compiler found it.
struct WarningRecord {
  // The message: its number in the table of docs/language.md, and the text
  // that takes the place of its "%s".
  std::int64_t index = 0;
  std::string detail;
  // Where the text that caused it was written: line and column from 1 (a
  // column counts characters); 0 when unknown. The end is the character
  // after the text (0 when only the start is known).
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::int64_t endLine = 0;
  std::int64_t endColumn = 0;
  // The music track, or -1 when it was found before the text was split into
  // tracks.
  std::int64_t track = -1;
  // Inside an expanded macro: the place above is in the macro's definition,
  // and this is the macro and where it was called. Empty otherwise.
  std::string macro;
  std::int64_t callLine = 0;
  std::int64_t callColumn = 0;
  // Where that call lies in another macro's text: the calls around it,
  // outward (a macro, and the line and column of its call).
  struct Call {
    std::string macro;
    std::int64_t line = 0;
    std::int64_t column = 0;
    // The file the call is written in (as `file` below).
    std::string file;
  };
  std::vector<Call> outerCalls;
  // The message with its detail in place, in each language.
  std::string japanese;
  std::string english;
  // The file of the place and of the call: empty for the text itself, else
  // the name of an included file.
  std::string file;
  std::string callFile;
  // An include line that took a file in: the file that holds it and its
  // place. includedFrom lists those of the place's file, innermost first.
  struct Site {
    std::string file;
    std::int64_t line = 0;
    std::int64_t column = 0;
  };
  std::vector<Site> includedFrom;
};

// One note the compiler emitted: when it sounds (in ticks, 96 to a quarter
// note, and in milliseconds under the piece's tempo changes), its pitch (60
// is o5 c) and where it was written (in a macro: in its definition): the
// line and column of its first character and of the character after its text.
struct Note {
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
  // The file it was written in: empty for the text itself, else the name of
  // an included file.
  std::string file;
};

// A music track's first sound: the form (the number after "@") in force at
// its first note, the last chosen before it or a voice's first form, and its
// variant (after "@n-").
struct Sound {
  std::int64_t form = 0;
  std::int64_t variant = 0;
};

// The loop of a piece some of whose tracks carry a loop marker ("!"): the
// frame where its first pass starts and the frames of every pass; whether
// the passes are alike (every track's loop fits the longest a whole number
// of times, and no track without one plays on into it), so that a file may
// mark one as its loop.
struct Loop {
  std::int64_t startFrame = 0;
  std::int64_t passFrames = 0;
  bool linedUp = false;
};

// The frames a file marks as its loop, for a game engine to repeat: from
// start, frames long (the program's WAV sampler chunk, the LOOPSTART and
// LOOPLENGTH comments of its FLAC and Ogg files).
struct LoopPoints {
  std::int64_t start = 0;
  std::int64_t frames = 0;
  bool operator==(const LoopPoints&) const = default;
};

// What compiling a text tells of the piece.
struct PieceInfo {
  // The compiler's warnings, UTF-8, one line each ending in "\n"; empty when
  // the text compiled cleanly.
  std::string warnings;
  // The playing time in milliseconds (the program's "Total time").
  std::int64_t totalMSec = 0;
  // The "#TITLE", "#ARTIST", "#COMMENT" and "#CODING" tags.
  std::string title;
  std::string artist;
  std::string comment;
  std::string coding;
  // The piece's music tracks, numbered from 1 (the first ";"-part).
  std::int64_t tracks = 0;
  // The warnings as records, in the order found (the lines of `warnings`
  // are their Japanese texts), and how many more were found than kept.
  std::vector<WarningRecord> warningRecords;
  std::int64_t moreWarnings = 0;
  // What the compiler had to leave out (a limit reached and the like), one
  // line each, as the program logs it: not warnings of the text.
  std::vector<std::string> log;
  // notes[t - 1]: the notes of music track t, in the order written (the
  // first 1048576 notes of a piece).
  std::vector<std::vector<Note>> notes;
  // sounds[t - 1]: music track t's first sound.
  std::vector<Sound> sounds;
  // The start of every bar (a whole note) within the playing time, in
  // milliseconds under the tempo changes; the first 20000 bars.
  std::vector<double> barsMSec;
  // The piece's loop, where its tracks carry loop markers.
  std::optional<Loop> loop;
};

struct Rendering : PieceInfo {
  static constexpr std::int64_t SampleRate = 44100;
  static constexpr std::int64_t Channels = 2;

  // Interleaved left, right.
  std::vector<std::int16_t> samples;
  // Set when maxFrames cut the piece short.
  bool truncated = false;
  // With RenderOptions::stems: stems[t - 1] is music track t alone, as long
  // as samples; each is exactly the mix a solo of that track gives.
  std::vector<std::vector<std::int16_t>> stems;
  // Set (and nothing rendered) when solo or mute name a track the piece
  // does not have ("solo: track 4 is past the last track (the piece has
  // 3)"), or the piece has more voices than a render may make (65536: the
  // voices of every track added up).
  std::string error;
  // The program's peak line for the samples: "peak -0.1 dBFS left, -4.6
  // dBFS right", with the clipped samples and where the first one is.
  std::string peak;
  // The last pass of a looping piece's render, as the program's files mark
  // it; nothing where the passes are not alike or the render does not hold
  // it whole.
  std::optional<LoopPoints> loopPoints;

  std::int64_t Frames() const { return static_cast<std::int64_t>(samples.size()) / Channels; }
};

// The longest piece a WAV file can describe (its size fields are 32 bits),
// as the program caps it; in frames.
inline constexpr std::int64_t RenderMaxFrames = 1073733632;

// The data bytes that make up a piece of totalMSec milliseconds, the playing
// time and a millisecond: (totalMSec x 176400 + 176400) / 1000, truncating,
// computed without overflow and held to the 64-bit range. A negative result
// means the piece has no data at all.
std::int64_t ExpectedDataBytes(std::int64_t totalMSec);

// The 44 bytes that open the program's WAV file of `frames` frames: with the
// samples after them as little-endian 16-bit values (and, for a render with
// loop points, WavLoopChunk after those), the file is the program's byte for
// byte.
std::array<std::uint8_t, 44> WavFileHeader(std::int64_t frames,
                                           const std::optional<LoopPoints>& loop = std::nullopt);
// The sampler chunk ("smpl") that ends the program's WAV file of a render
// with loop points, which game engines and samplers read.
std::array<std::uint8_t, 68> WavLoopChunk(const LoopPoints& loop);

struct RenderOptions {
  // Rendering stops after this many frames (rounded down to whole chunks of
  // 8192 frames) when the piece is longer; the default is the program's own
  // limit.
  std::int64_t maxFrames = RenderMaxFrames;
  // Which music tracks the mix holds, by number from 1: with a solo list
  // only those, never those of the mute list. Tracks left out still render,
  // since pipes, sync and the random draws of later tracks depend on them.
  std::vector<int> solo;
  std::vector<int> mute;
  // Also give each music track alone (Rendering::stems, Stream::Read), in
  // the same render.
  bool stems = false;
  // Threads that render the music tracks side by side; 0: the cores
  // available to the process, for a piece whose tracks are estimated to
  // render sooner so (not one where a track holds most of the work, nor a
  // short light one). The samples are the same for any number. A program
  // that renders many pieces at once gives each 1.
  std::int64_t threads = 0;
  // Where the text's included files come from, for Render(text, options)
  // (a CompiledPiece takes them when it is made).
  Includes includes;
  // A piece with a loop: the passes of it played (0: for ever, up to
  // maxFrames), then a fade to silence over fadeFrames while the music goes
  // on, or without a fade each track's tail (the program's --loops and
  // --fade). A piece without a loop plays as written.
  std::int64_t loops = 1;
  std::int64_t fadeFrames = 0;
};

struct Piece;

// A text compiled once: what it tells of itself, and the piece any number
// of renders play. Copies share the compiled piece, which nothing changes.
class CompiledPiece {
 public:
  explicit CompiledPiece(const std::string& text, const Includes& includes = {});

  const PieceInfo& Info() const { return *info; }
  // The warnings as a JSON array (UTF-8, on one line), each as `orvello2wav
  // --check --json` writes it, with "file" empty for the text itself: for
  // tools and pages that read that form.
  std::string WarningsJson() const;

 private:
  friend class Stream;
  std::shared_ptr<const Piece> piece;
  std::shared_ptr<const PieceInfo> info;
};

// A render to be pulled: each Read gives the next frames, up to the end a
// whole render has.
class Stream {
 public:
  // The frames the renderer makes at a time; reads of whole chunks copy
  // each sample once.
  static constexpr std::int64_t ChunkFrames = 8192;

  explicit Stream(const CompiledPiece& piece, const RenderOptions& options = {});
  ~Stream();
  Stream(Stream&&) noexcept;
  Stream& operator=(Stream&&) noexcept;

  // Set, and nothing to read, when solo or mute name a track the piece does
  // not have or the piece has more voices than a render may make (as
  // Rendering::error).
  const std::string& Error() const;
  // The frames of the whole render (Rendering::Frames), and whether
  // maxFrames cut the piece short.
  std::int64_t TotalFrames() const;
  bool Truncated() const;
  // Renders the next frames, at most `frames`, into out (interleaved left,
  // right: 2 x frames values) and, with RenderOptions::stems, music track t
  // alone into stems[t - 1] (as many values, for every track; stems may be
  // null then to leave them out). Returns the frames written: fewer than
  // asked only at the end, 0 once all are read.
  std::int64_t Read(std::int16_t* out, std::int64_t frames, std::int16_t* const* stems = nullptr);
  // The frames read so far.
  std::int64_t Position() const;
  // The render's loop points (Rendering::loopPoints).
  std::optional<LoopPoints> MarkedLoop() const;
  // The program's peak line for the frames read so far (Rendering::peak).
  std::string PeakLine() const;

 private:
  struct State;
  std::unique_ptr<State> state;
};

// Compiles text only: everything a Rendering holds but the samples.
Rendering Compile(const std::string& text, const Includes& includes = {});

// Renders a piece compiled before, as the program does.
Rendering Render(const CompiledPiece& piece, const RenderOptions& options = {});
// Compiles text and renders it.
Rendering Render(const std::string& text, const RenderOptions& options);
Rendering Render(const std::string& text, std::int64_t maxFrames = RenderMaxFrames);

}  // namespace orvello
