// The polyphonic channel: voice allocation and rendering.
#include "orvello/mpolychannel/MPolyChannel.h"

#include <algorithm>

#include "orvello/ichannel/MLanes.h"

namespace orvello {

namespace {

// Spreads notes over a fixed set of voices and renders those that are playing. SetForm and
// SetVolMode only store their values; NoteOn picks a voice, hands it these values and a rising
// serial number, and remembers it as the one later pitch changes go to.
constexpr std::int64_t kMaxVolMode = 2;

}  // namespace

MPolyChannel::MPolyChannel(MChannelContext& context, std::int64_t voiceCount)
    : voiceLimit(voiceCount), voiceLen(voiceCount) {
  // A negative count would turn into a huge size in the cast, so it reserves nothing; the loop
  // then makes no voices.
  voices.reserve(static_cast<std::size_t>(std::max<std::int64_t>(voiceCount, 0)));
  for (std::int64_t i = 0; i < voiceCount; ++i) voices.push_back(NewMChannel(context));
}

MPolyChannel::~MPolyChannel() = default;

void MPolyChannel::NoteOn(std::int64_t noteNo, std::int64_t velocity) {
  if (voices.empty()) return;
  MChannel* chosen = nullptr;
  // At most, not below: one voice beyond the limit may still start.
  if (VoiceCount() <= voiceLimit) {
    // With 4 voices and a limit of 2, a note-on while 2 play still takes a free voice; while 3
    // play this search is skipped and the lowest serial number decides.
    for (auto& v : voices) {
      if (!v->IsPlaying()) {
        chosen = v.get();
        break;
      }
    }
  }
  if (chosen == nullptr) {
    // Steal the oldest note; on equal serial numbers the first voice wins.
    chosen = voices.front().get();
    for (auto& v : voices) {
      if (v->Id() < chosen->Id()) chosen = v.get();
    }
  }
  chosen->SetForm(form, subform);
  // A mode outside 0 to 2 is not passed on, so the voice keeps the one it has.
  if (volMode >= 0 && volMode <= kMaxVolMode) chosen->SetVolMode(volMode);
  chosen->NoteOnWithId(noteNo, velocity, voiceId);
  ++voiceId;
  lastVoice = chosen;
}

void MPolyChannel::NoteOff(std::int64_t noteNo) {
  for (auto& v : voices) {
    // No early exit: a note started twice is released in both voices.
    if (v->NoteNo() == noteNo) v->NoteOff(noteNo);
  }
}

void MPolyChannel::SetNoteNo(std::int64_t noteNo) { SetNoteNoWithTie(noteNo, true); }

void MPolyChannel::SetNoteNoWithTie(std::int64_t noteNo, bool tie) {
  if (lastVoice != nullptr && lastVoice->IsPlaying()) lastVoice->SetNoteNoWithTie(noteNo, tie);
}

void MPolyChannel::SetForm(std::int64_t f, std::int64_t subForm) {
  form = f;
  subform = subForm;
}

void MPolyChannel::SetVolMode(std::int64_t mode) { volMode = mode; }

void MPolyChannel::SetVoiceLimit(std::int64_t n) {
  // The upper bound is at least 1 because std::clamp needs low <= high. With 8 voices, 0 becomes 1
  // and 20 becomes 8.
  voiceLimit = std::clamp<std::int64_t>(n, 1, std::max<std::int64_t>(voiceLen, 1));
}

std::int64_t MPolyChannel::VoiceCount() {
  std::int64_t playing = 0;
  for (auto& v : voices) {
    if (v->IsPlaying()) ++playing;
  }
  return playing;
}

void MPolyChannel::Samples(double* samples, double* work, std::int64_t end, std::int64_t start,
                           std::int64_t count) {
  MLanes over = MLanes::Over(samples);
  Samples(over, work, end, start, count);
}

void MPolyChannel::Samples(MLanes& out, double* work, std::int64_t end, std::int64_t start,
                           std::int64_t count) {
  bool first = true;
  std::size_t lane = 0;
  for (auto& v : voices) {
    if (!v->IsPlaying()) continue;
    // Only the first playing voice writes its output pipe afresh.
    v->SetSlaveVoice(!first);
    first = false;
    // Lanes count playing voices only: if voices 0 and 3 play, they get lanes 0 and 1.
    v->SamplesFrom(out.Lane(lane++), out.Origin(), work, end, start, count);
  }
  // No voice played, so none has written the output pipe for this stretch.
  if (first && !voices.empty()) voices.front()->ClearOutPipe(end, start, count);
}

void MPolyChannel::Reset() {
  form = 0;
  subform = 0;
  volMode = 0;
  voiceId = 0;
  MVoiceSet::Reset();
}

std::unique_ptr<MPolyChannel> NewMPolyChannel(MChannelContext& context, std::int64_t voices) {
  return std::make_unique<MPolyChannel>(context, voices);
}

}  // namespace orvello
