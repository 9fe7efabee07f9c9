// Plays one recorded track on a channel.
#pragma once

#include <cstdint>
#include <memory>

#include "orvello/ichannel/IChannel.h"

namespace orvello {

class MEvent;
class MLanes;
class MTrack;

// Plays a recorded track on its channel: turns the events into calls on the
// channel as they fall due, converting ticks to samples at the tempo in
// force, and has the channel render the frames between them. The track is
// only read (its tempo changes filed, as a compiled piece's are); the play
// position and the channel are the player's.
class MTrackPlayer {
 public:
  // track must outlive the player.
  MTrackPlayer(const MTrack& track, std::unique_ptr<IChannel> channel);
  MTrackPlayer(const MTrackPlayer&) = delete;
  MTrackPlayer& operator=(const MTrackPlayer&) = delete;

  // Plays frames start .. end (exclusive) of the render buffer, each
  // sounding voice adding into a lane of out; work is the rendering
  // thread's scratch buffer (IChannel::Samples).
  void Render(MLanes& out, double* work, std::int64_t start, std::int64_t end);
  // Adds into samples (interleaved stereo from frame 0) instead of lanes.
  void Render(double* samples, double* work, std::int64_t start, std::int64_t end);

  // The track's end event has fired: nothing more renders.
  bool IsEnd() const { return isEnd; }
  IChannel& Channel() { return *ch; }
  // The tempo in force and its samples per tick.
  double Bpm() const { return bpm; }
  double Spt() const { return spt; }

 private:
  void fire(const MEvent& e);
  void playTempo(double tempo);

  const MTrack& track;
  std::unique_ptr<IChannel> ch;
  double bpm = 0.0;
  double spt = 0.0;
  double needle = 0.0;
  double lfoWidth = 0.0;
  std::int64_t pointer = 0;
  bool isEnd = false;
};

}  // namespace orvello
