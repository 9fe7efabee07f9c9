#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvello/mml/MML.h"
#include "orvello/mmlevent/MMLEventDispatcher.h"

namespace orvello {

// The player facade the front end drives: the compiler, plus a listener
// table of its own that passes on the compiler's notifications.
class Orvello {
 public:
  void Play(const std::string& text);
  void Stop();
  void SampleData();
  void SetWaveRecorder(MML::WaveRecorder f);
  // Solo and mute: entry i says whether track i goes into the mix (entry 0,
  // the conductor, is ignored); tracks past the end follow rest. Left-out
  // tracks still render. Before Play, or in a "compileComplete" listener.
  void SetMixed(std::vector<bool> mixed, bool rest = true);
  // Stems: for every chunk, each music track's part alone, tracks 1 .. n in
  // order, just before the wave recorder gets the mix of the chunk. Before
  // Play, or in a "compileComplete" listener.
  void SetTrackRecorder(std::function<void(std::int64_t track, const double* samples,
                                           std::int64_t index)> f);
  // Music tracks of the compiled piece (the conductor not counted).
  std::int64_t MusicTracks() const;
  std::int64_t TotalMSec() const;
  std::int64_t VoiceCount() const;
  std::string Warnings() const;

  void AddEventListener(const std::string& type, MMLEventDispatcher::Listener listener);
  // The sound output's flag: set while the sequencer is delivering blocks.
  static bool OutputActive();

  std::unique_ptr<MML> mml;
  std::unique_ptr<MMLEventDispatcher> dispatcher;
};

std::unique_ptr<Orvello> NewOrvello();

}  // namespace orvello
