// The polyphonic channel: a fixed set of monophonic voices.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "orvello/ichannel/IChannel.h"
#include "orvello/mchannel/MChannel.h"
#include "orvello/moscillator/MOscillator.h"

namespace orvello {

// A fixed set of monophonic voices that hands every operation of the table
// to each voice in turn, voice 0 first: what a chord's voices do with a
// setting. MPolyChannel overrides the operations that choose a voice.
class MVoiceSet : public IChannel {
 public:
#define ORVELLO_CHANNEL_OPERATION(status, number, method, shares, ...)          \
  void method(ORVELLO_CHANNEL_PARAMETERS(__VA_ARGS__)) override {               \
    for (auto& v : this->voices) v->method(ORVELLO_CHANNEL_NAMES(__VA_ARGS__)); \
  }
  ORVELLO_CHANNEL_OPERATIONS(ORVELLO_CHANNEL_OPERATION)
#undef ORVELLO_CHANNEL_OPERATION

  std::vector<std::unique_ptr<MChannel>> voices;
};

// A voice for chords: a fixed set of monophonic voices. A note-on takes a free
// voice or steals the oldest; every sound setting goes to all voices;
// rendering adds up the voices that are playing.
class MPolyChannel final : public MVoiceSet {
 public:
  // voiceCount voices of the render that context belongs to.
  MPolyChannel(MChannelContext& context, std::int64_t voiceCount);
  ~MPolyChannel() override;
  MPolyChannel(const MPolyChannel&) = delete;
  MPolyChannel& operator=(const MPolyChannel&) = delete;

  // The operations that choose a voice, or that the set keeps for the voice
  // of the next note-on (its form and volume mode).
  void NoteOff(std::int64_t noteNo) override;
  void NoteOn(std::int64_t noteNo, std::int64_t velocity) override;
  void Reset() override;
  void SetForm(std::int64_t form, std::int64_t subForm) override;
  void SetNoteNo(std::int64_t noteNo) override;
  void SetVoiceLimit(std::int64_t voices) override;
  void SetVolMode(std::int64_t mode) override;
  void Samples(MLanes& out, double* work, std::int64_t end, std::int64_t start,
               std::int64_t count) override;
  // Renders as above with every voice adding into samples.
  void Samples(double* samples, double* work, std::int64_t end, std::int64_t start,
               std::int64_t count);
  // The note number of the last note-on's voice, while it sounds.
  void SetNoteNoWithTie(std::int64_t noteNo, bool tie);
  // The voices sounding.
  std::int64_t VoiceCount();

  // The form its voices play until the track selects one (not a lone
  // voice's first form).
  static constexpr std::int64_t kFirstForm = MOscillator::kFcPulse;

  std::int64_t form = kFirstForm;
  std::int64_t subform = 0;
  std::int64_t volMode = 0;
  std::int64_t voiceId = 0;
  MChannel* lastVoice = nullptr;  // not owned: one of voices
  std::int64_t voiceLimit = 0;
  std::int64_t voiceLen = 0;
};

// A polyphonic channel with n new voices.
std::unique_ptr<MPolyChannel> NewMPolyChannel(MChannelContext& context, std::int64_t voices);

}  // namespace orvello
