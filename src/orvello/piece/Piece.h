// A compiled piece: everything its text defines, one value that renders only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvello/moscillator/MOscDefinitions.h"
#include "orvello/mtrack/MTrack.h"
#include "orvello/mwarning/MWarning.h"
#include "orvello/piece/PieceLoop.h"

namespace orvello {

// A note as the compiler emitted it, for tools that show the piece: its
// track, start and length in ticks and in milliseconds (under the tempo
// changes of the piece), pitch (60 is o5 c) and where it was written (in a
// macro: in the definition): the place of its first character and of the
// character after its text, in file (empty: the text itself; else an
// included file's name).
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
  std::string file;
};

// A stretch of the text: the place of its first character and of the
// character after it (lines and columns from 1, as a warning's), in file
// (empty: the text itself; else an included file's name).
struct SourceSpan {
  std::string file;
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::int64_t endLine = 0;
  std::int64_t endColumn = 0;
  bool operator==(const SourceSpan&) const = default;
};

// Where the text defines its names and where it uses them, for editors (go
// to a definition, find the uses, rename a macro).
struct PieceOutline {
  // A macro definition, "$" through ";": the name, its place, the
  // parameters in the order written.
  struct Macro {
    std::string name;
    SourceSpan nameAt;
    SourceSpan definition;
    std::vector<std::string> parameters;
  };
  // A call as written, "$" and the name (not its arguments).
  struct Call {
    std::string name;
    SourceSpan at;
  };
  // A timbre (form 14) or wave (forms 9, 10, 13) definition: its tag line.
  struct Slot {
    std::int64_t form = 0;
    std::int64_t number = 0;
    SourceSpan at;
  };
  // A music track's commands as written in one file, from the first one
  // to the end of the last (what a macro call played, at the call); a
  // track written in two files has a place in each.
  struct Track {
    std::int64_t number = 0;  // the track's number in the piece (1 is the first)
    SourceSpan at;
  };
  std::vector<Macro> macros;  // in the order read
  std::vector<Call> calls;    // in the order of their places, each once
  std::vector<Slot> slots;    // in the order read
  std::vector<Track> tracks;  // by number
};

// Everything a text defines, as the compiler (MML::Compile) makes it. It is
// then only read, and shared as std::shared_ptr<const Piece>: any number of
// renders (Renderer), at once and on any threads, play it without changing
// it, and what one piece defines never reaches another.
struct Piece {
  // Track 0 is the conductor (the tempo map and the end), then the music
  // tracks in the order written, each ending with its 2 s tail and a close.
  std::vector<std::unique_ptr<MTrack>> tracks;
  // Per track, the voices of its polyphonic channel; 0 for a monophonic one
  // (the conductor's entry too).
  std::vector<std::int64_t> voices;
  // The tracks the compiler makes before it reads the definitions: the
  // conductor and the first music track. A monophonic voice of theirs was
  // made then, so its FM chip starts with the built-in timbre 0 and gain
  // (MOscOPM); a polyphonic channel is made once the text is read.
  std::size_t madeBeforeDefinitions = 2;
  // The FM timbres and gain and the wave memories the piece defines, over
  // the built-in ones.
  MOscDefinitions definitions;
  // Pipes and sync sources the tracks may name (numbers 0 .. count - 1).
  std::int64_t pipes = 1;
  std::int64_t syncSources = 1;
  // Per track, the earlier tracks it must render after: those it shares a
  // pipe, a sync source or the random draws with (MTrackOrder).
  std::vector<std::vector<std::size_t>> order;
  // The playing time in milliseconds, the tail after the music included
  // (of the music as written: with a loop, of a render of one pass).
  std::int64_t totalMSec = 0;
  // The loop of the tracks that carry a marker, if any.
  PieceLoop loop;
  // Each music track's length as written, in ticks, before the tail every
  // one gets (index: the track number; entry 0, the conductor, is 0).
  std::vector<std::int64_t> writtenTicks;
  // The "#TITLE", "#ARTIST", "#COMMENT" and "#CODING" tags.
  std::string title;
  std::string artist;
  std::string comment;
  std::string coding;
  // The warnings as records in the order found, how many more were found
  // past them, and their Japanese lines as the compiler wrote them.
  std::vector<MWarning::Record> warnings;
  std::int64_t warningsNotStored = 0;
  std::string warningText;
  // The notes of each track (index: the track number), in the order
  // emitted; empty unless the compiler was asked to keep them.
  std::vector<std::vector<NoteSpan>> notes;
  // Where the macros, timbres and waves are defined and the macros called.
  PieceOutline outline;
  // What the compiler had to leave out (limits reached and the like), one
  // line each: not warnings of the text, but worth saying.
  std::vector<std::string> log;

  // The music tracks (the conductor not counted).
  std::int64_t MusicTracks() const {
    return tracks.empty() ? 0 : static_cast<std::int64_t>(tracks.size()) - 1;
  }
};

}  // namespace orvello
