// Plays one recorded track on a channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "orvello/ichannel/IChannel.h"
#include "orvello/mtrack/MLoopPlan.h"

namespace orvello {

class MEvent;
class MLanes;
class MTrack;

// Plays a recorded track on its channel: turns the events into calls on the
// channel as they fall due, converting ticks to samples at the tempo in
// force, and has the channel render the frames between them. The track is
// only read (its tempo changes filed, as a compiled piece's are); the play
// position and the channel are the player's.
//
// A track with a loop goes on from its marker each time it reaches its end,
// as a chip's driver does: nothing of the channel is reset (envelopes, LFO,
// portamento and the random draws carry on), and the ticks count on. Its
// tempo is the piece's looping map (MLoopPlan) at the ticks it has played,
// not the tempo events of its own list. Each time the track is back at its
// marker a whole number of passes after it first was there in the loop, its
// timing is set back to what it was then: the fraction of a frame the
// passes would otherwise drift by is dropped, so that every pass lasts the
// same whole number of frames and plays the same.
class MTrackPlayer {
 public:
  // How a looping track plays: the piece's loop, the index of the track's
  // marker (a LoopStart event) in its list, and the tick of the piece before
  // which an end goes on from the marker (later ones go on into the tail).
  struct Loop {
    static constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max();
    const MLoopPlan* plan = nullptr;
    std::size_t marker = 0;
    std::int64_t until = kForever;
  };

  // track (and a loop's plan) must outlive the player. A player without a
  // channel only keeps time (WalkToArrival).
  MTrackPlayer(const MTrack& track, std::unique_ptr<IChannel> channel,
               std::optional<Loop> loop = std::nullopt);
  MTrackPlayer(const MTrackPlayer&) = delete;
  MTrackPlayer& operator=(const MTrackPlayer&) = delete;

  // Plays frames start .. end (exclusive) of the render buffer, each
  // sounding voice adding into a lane of out; work is the rendering
  // thread's scratch buffer (IChannel::Samples).
  void Render(MLanes& out, double* work, std::int64_t start, std::int64_t end);
  // Adds into samples (interleaved stereo from frame 0) instead of lanes.
  void Render(double* samples, double* work, std::int64_t start, std::int64_t end);

  // Keeps time without a sound up to the n-th time a looping track is at
  // its marker (the first pass's marker is the first); returns the frame
  // where it is, or -1 when the track ends before.
  std::int64_t WalkToArrival(std::int64_t n);

  // The track's end event has fired: nothing more renders.
  bool IsEnd() const { return isEnd; }
  IChannel& Channel() { return *ch; }
  // The tempo in force and its samples per tick.
  double Bpm() const { return bpm; }
  double Spt() const { return spt; }

 private:
  void fire(const MEvent& e);
  void playTempo(double tempo);
  // A stored operand as its kind hands it to the channel, at the tempo in
  // force (MChannelOperand).
  static std::int64_t played(MChannelOperand::Int, std::int64_t v);
  static double played(MChannelOperand::Real, std::int64_t v);
  static std::int64_t played(MChannelOperand::Cents, std::int64_t v);
  double played(MChannelOperand::Samples, std::int64_t v);
  std::int64_t played(MChannelOperand::WholeSamples, std::int64_t v);
  double played(MChannelOperand::LfoRate, std::int64_t v);
  std::int64_t played(MChannelOperand::LfoPeriods, std::int64_t v);
  static double played(MChannelOperand::PortRate, std::int64_t v);

  // The looping track: its events and the piece's tempo changes fired in
  // the order of their ticks (a tempo change first), the channel rendering
  // between them (not when only keeping time, Sound false).
  template <bool Sound>
  void renderLooping(MLanes* out, double* work, std::int64_t start, std::int64_t end);
  // The tick of the piece of the next tempo change: a change as written, or
  // the start of the next pass.
  std::int64_t nextTempoTick() const;
  void fireTempo();
  template <bool Sound>
  void fireLooping(const MEvent& e);
  // The track is at its marker at tick `at`.
  void arrive();

  struct Looping {
    Loop loop;
    // Ticks of the piece: of the last event fired (the track's or a tempo
    // change), and of the last of the track's own.
    std::int64_t at = 0;
    std::int64_t ownAt = 0;
    // The next tempo change of the plan, and how far on the current pass
    // of the map lies (0 for the first, then a pass's length more each).
    std::size_t change = 0;
    std::int64_t offset = 0;
    // The next key-on goes on without an attack (tied over the end).
    bool slur = false;
    // Where the track first was at its marker in the loop, and its timing
    // then.
    bool referenced = false;
    std::int64_t referenceAt = 0;
    double referenceNeedle = 0.0;
    // Frames played, and the times at the marker so far and the frame of
    // the last.
    std::int64_t frame = 0;
    std::int64_t arrivals = 0;
    std::int64_t arrivalFrame = -1;
    // Keeping time stops at this arrival.
    std::int64_t walkTo = 0;
  };

  const MTrack& track;
  std::unique_ptr<IChannel> ch;
  std::optional<Looping> looping;
  double bpm = 0.0;
  double spt = 0.0;
  double needle = 0.0;
  double lfoWidth = 0.0;  // the last LFO period in samples (LfoRate)
  std::int64_t pointer = 0;
  bool isEnd = false;
};

}  // namespace orvello
