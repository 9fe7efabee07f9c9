// A rough measure of the work of rendering a track, to choose whether tracks render side by side.
#pragma once

namespace orvello {

class MTrack;

// The work a track's voices make: ticks of sounding voices, counted from its
// note events, an FM voice weighing kFmWeight plain ones (the chip computes
// four operators per sample where the other forms step a phase through a
// table). On this engine a plain voice renders a second of sound in about
// kPlainVoiceMsPerSecond milliseconds of one core.
class MTrackCost {
 public:
  static constexpr double kFmWeight = 8.0;
  static constexpr double kPlainVoiceMsPerSecond = 0.11;

  // Weighted voice-ticks of the track's notes.
  static double VoiceTicks(const MTrack& track);
  // The ticks its events span.
  static double Ticks(const MTrack& track);
};

}  // namespace orvello
