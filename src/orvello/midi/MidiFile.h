// A compiled piece as a Standard MIDI File: its notes, tempo map and the controls that map.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace orvello {

struct Piece;

// What a MIDI file of a piece holds.
struct MidiOptions {
  // Entry t: music track t is written (entry 0, the conductor, is not
  // read); empty: every track.
  std::vector<bool> tracks;
  // Entry t: music track t plays on channel 10, General MIDI's drums.
  std::vector<bool> drums;
  // The ticks written, from fromTick up to toTick; what was set before
  // fromTick is in force at the file's start, a note sounding across either
  // end is cut there.
  std::int64_t fromTick = 0;
  std::int64_t toTick = std::numeric_limits<std::int64_t>::max();
  // End at the last note's end, not at the piece's.
  bool trim = false;
};

// A type 1 file of 96 ticks per quarter note, the compiler's own: a
// conductor track (the title, artist and comment, the tempo map), then one
// track per music track that has a note heard, named for it and on a
// channel of its own (ChannelOf). Notes start and end where the compiler's
// key-ons and key-offs are, at their velocities (chords and polyphonic
// tracks overlap; a tie is one note, a slur to the same pitch too, a slur
// to another pitch ends the note where the next begins). @x is the channel
// volume (controller 7), @p the pan (10), @d and glides (c*g) pitch bend
// (the bend range set to what the track needs, up to 24 semitones), @u the
// portamento controllers (65, 5, 84), and the sound form a General MIDI
// program near it. A note sent to a pipe is not heard and not written. The
// music is written once; a loop that repeats whole is marked "loopStart"
// and "loopEnd" (marker events of the conductor).
struct MidiFile {
  static constexpr std::int64_t TicksPerQuarter = 96;
  // Channel 10 counted from 1.
  static constexpr int DrumChannel = 9;

  std::vector<std::uint8_t> bytes;
  // The music tracks written, in order, and their notes.
  std::vector<std::int64_t> tracks;
  std::int64_t notes = 0;
  // What the file cannot hold, one line each: what it is, and the tracks
  // that use it ("FM timbres (@14): tracks 1, 3").
  std::vector<std::string> leftOut;

  // The channel (from 0) of music track t: its number, channel 10 passed
  // over, and again from channel 1 after the sixteenth.
  static int ChannelOf(std::int64_t track);
  static MidiFile Of(const Piece& piece, const MidiOptions& options);
};

}  // namespace orvello
