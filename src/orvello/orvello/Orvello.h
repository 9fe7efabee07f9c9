#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
