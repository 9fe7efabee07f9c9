// Playing a recorded track: events fired as they fall due, the channel rendering between them.
#include "orvello/mtrack/MTrackPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orvello/ichannel/MLanes.h"
#include "orvello/mevent/MEvent.h"
#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/mtrack/MTrack.h"

namespace orvello {

namespace {

constexpr double kSampleRateReal = static_cast<double>(MUnits::kSampleRate);
// Code-34 rate formula: (8 - 7.99 r / 128) / r.
constexpr double kPortRateBase = 8.0;
constexpr double kPortRateSlope = 7.99;
constexpr double kPortRateScale = 0.0078125;
constexpr std::int64_t kCentsPerSemitone = 100;

// Semitones (or note numbers) to cents; the event stores any operand, so the
// product wraps rather than overflowing.
std::int64_t wrapMul100(std::int64_t v) { return MNumeric::WrapMul(v, kCentsPerSemitone); }

}  // namespace

MTrackPlayer::MTrackPlayer(const MTrack& t, std::unique_ptr<IChannel> channel,
                           std::optional<Loop> loop)
    : track(t), ch(std::move(channel)) {
  playTempo(MTrack::kDefaultTempo);
  if (loop) looping = Looping{*loop};
}

void MTrackPlayer::playTempo(double tempo) {
  bpm = tempo;
  spt = MTrack::SamplesPerTick(bpm);
}

void MTrackPlayer::Render(double* samples, double* work, std::int64_t start, std::int64_t end) {
  MLanes over = MLanes::Over(samples);
  Render(over, work, start, end);
}

void MTrackPlayer::Render(MLanes& out, double* work, std::int64_t start, std::int64_t end) {
  if (isEnd) return;
  if (looping) {
    renderLooping<true>(&out, work, start, end);
    return;
  }
  const std::vector<MEvent>& events = track.events;
  const auto count = static_cast<std::int64_t>(events.size());
  while (start < end) {
    while (pointer < count) {
      const MEvent& e = events[static_cast<std::size_t>(pointer)];
      const double due = static_cast<double>(e.delta) * spt;
      if (needle < due) break;
      fire(e);
      needle -= due;
      ++pointer;
    }
    if (pointer >= count) break;

    const double next = static_cast<double>(events[static_cast<std::size_t>(pointer)].delta) * spt;
    std::int64_t n = MNumeric::TruncSat(std::ceil(next - needle));
    if (n >= end - start) n = end - start;
    needle += static_cast<double>(n);
    ch->Samples(out, work, end, start, n);
    start += n;
  }
}

std::int64_t MTrackPlayer::WalkToArrival(std::int64_t n) {
  if (!looping) return -1;
  looping->walkTo = n;
  renderLooping<false>(nullptr, nullptr, 0, std::numeric_limits<std::int64_t>::max());
  return looping->arrivals >= n ? looping->arrivalFrame : -1;
}

template <bool Sound>
void MTrackPlayer::renderLooping(MLanes* out, double* work, std::int64_t start, std::int64_t end) {
  Looping& l = *looping;
  const std::vector<MEvent>& events = track.events;
  const auto count = static_cast<std::int64_t>(events.size());
  while (start < end) {
    while (pointer < count) {
      const MEvent& e = events[static_cast<std::size_t>(pointer)];
      const std::int64_t own = MNumeric::WrapAdd(l.ownAt, e.delta);
      const std::int64_t tempo = nextTempoTick();
      const bool tempoFirst = tempo <= own;
      const std::int64_t tick = tempoFirst ? tempo : own;
      const double due = static_cast<double>(MNumeric::WrapSub(tick, l.at)) * spt;
      if (needle < due) break;
      needle -= due;
      l.at = tick;
      if (tempoFirst) {
        fireTempo();
        continue;
      }
      l.ownAt = tick;
      ++pointer;
      fireLooping<Sound>(e);
      if constexpr (!Sound) {
        if (l.arrivals >= l.walkTo) return;
      }
    }
    if (pointer >= count) break;

    const std::int64_t next =
        std::min(MNumeric::WrapAdd(l.ownAt, events[static_cast<std::size_t>(pointer)].delta),
                 nextTempoTick());
    std::int64_t n = MNumeric::TruncSat(
        std::ceil(static_cast<double>(MNumeric::WrapSub(next, l.at)) * spt - needle));
    if (n >= end - start) n = end - start;
    needle += static_cast<double>(n);
    if constexpr (Sound) ch->Samples(*out, work, end, start, n);
    start += n;
    l.frame += n;
  }
}

std::int64_t MTrackPlayer::nextTempoTick() const {
  const Looping& l = *looping;
  const MLoopPlan& plan = *l.loop.plan;
  if (l.change < plan.changes.size()) return plan.changes[l.change].tick + l.offset;
  return plan.start + plan.length + l.offset;
}

void MTrackPlayer::fireTempo() {
  Looping& l = *looping;
  const MLoopPlan& plan = *l.loop.plan;
  if (l.change < plan.changes.size()) {
    playTempo(plan.changes[l.change++].tempo);
    return;
  }
  // The next pass of the map starts with the tempo the loop starts with.
  playTempo(plan.tempoAtStart);
  l.offset += plan.length;
  l.change = plan.firstInLoop;
}

template <bool Sound>
void MTrackPlayer::fireLooping(const MEvent& e) {
  Looping& l = *looping;
  switch (e.status) {
    case MEventStatus::Tempo:
      // The piece's map plays instead (fireTempo).
      return;
    case MEventStatus::LoopStart:
      // A marker written before the one that counts marks nothing.
      if (pointer - 1 == static_cast<std::int64_t>(l.loop.marker)) arrive();
      return;
    case MEventStatus::LoopEnd:
      // Past the last pass the track goes on into its tail; so does a pass
      // that took no frame at all, which would go round for ever.
      if (l.at >= l.loop.until || l.frame <= l.arrivalFrame) return;
      pointer = static_cast<std::int64_t>(l.loop.marker) + 1;
      l.slur = e.TiedOver();
      arrive();
      return;
    case MEventStatus::NoteOn:
      if (l.slur) {
        l.slur = false;
        if constexpr (Sound) ch->SetNoteNo(e.data0);
        return;
      }
      break;
    case MEventStatus::Note:
    case MEventStatus::NoteOff:
      l.slur = false;
      break;
    default:
      break;
  }
  if constexpr (Sound) fire(e);
}

void MTrackPlayer::arrive() {
  Looping& l = *looping;
  ++l.arrivals;
  l.arrivalFrame = l.frame;
  const MLoopPlan& plan = *l.loop.plan;
  if (l.at < plan.start) return;
  if (!l.referenced) {
    l.referenced = true;
    l.referenceAt = l.at;
    l.referenceNeedle = needle;
  } else if (l.at > l.referenceAt && (l.at - l.referenceAt) % plan.length == 0) {
    needle = l.referenceNeedle;
    l.referenceAt = l.at;
  }
}

void MTrackPlayer::fire(const MEvent& e) {
  switch (e.status) {
    case MEventStatus::EOT:
      isEnd = true;
      break;
    case MEventStatus::NoteOn:
      ch->NoteOn(e.data0, e.data1);
      break;
    case MEventStatus::NoteOff:
      ch->NoteOff(e.data0);
      break;
    case MEventStatus::Tempo:
      playTempo(e.Tempo());
      break;
    case MEventStatus::Note:
      ch->SetNoteNo(e.data0);
      break;
    case MEventStatus::Form:
      ch->SetForm(e.data0, e.data1);
      break;
    case MEventStatus::Envelope1Atk:
      ch->SetEnvelope1Atk(e.data0);
      break;
    case MEventStatus::Envelope1Point:
      ch->SetEnvelope1Point(e.data0, e.data1);
      break;
    case MEventStatus::Envelope1Rel:
      ch->SetEnvelope1Rel(e.data0);
      break;
    case MEventStatus::NoiseFreq:
      ch->SetNoiseFreq(static_cast<double>(e.data0));
      break;
    case MEventStatus::PWM:
      ch->SetPWM(e.data0);
      break;
    case MEventStatus::Pan:
      ch->SetPan(e.data0);
      break;
    case MEventStatus::Formant:
      ch->SetFormant(e.data0);
      break;
    case MEventStatus::Detune:
      ch->SetDetune(e.data0);
      break;
    case MEventStatus::LFOFMSF:
      ch->SetLFOFMSF(e.data0, e.data1);
      break;
    case MEventStatus::LFODPWD: {
      lfoWidth = spt * static_cast<double>(e.data1);
      // A width of 0 ticks leaves the LFO at its reset phase (frequency 0)
      // instead of handing on 44100 / 0.
      const double freq = lfoWidth == 0.0 ? 0.0 : kSampleRateReal / lfoWidth;
      ch->SetLFODPWD(e.data0, freq);
      break;
    }
    case MEventStatus::LFODLTM:
      ch->SetLFODLTM(MNumeric::TruncSat(spt * static_cast<double>(e.data0)),
                     MNumeric::TruncSat(static_cast<double>(e.data1) * lfoWidth));
      break;
    case MEventStatus::LFOTarget:
      ch->SetLFOTarget(e.data0);
      break;
    case MEventStatus::LPFSWTAMT:
      ch->SetLpfSwtAmt(e.data0, e.data1);
      break;
    case MEventStatus::LPFFRQRES:
      ch->SetLpfFrqRes(e.data0, e.data1);
      break;
    case MEventStatus::Close:
      ch->Close();
      break;
    case MEventStatus::VolMode:
      ch->SetVolMode(e.data0);
      break;
    case MEventStatus::Envelope2Atk:
      ch->SetEnvelope2Atk(e.data0);
      break;
    case MEventStatus::Envelope2Point:
      ch->SetEnvelope2Point(e.data0, e.data1);
      break;
    case MEventStatus::Envelope2Rel:
      ch->SetEnvelope2Rel(e.data0);
      break;
    case MEventStatus::Input:
      ch->SetInput(e.data0, e.data1);
      break;
    case MEventStatus::Output:
      ch->SetOutput(e.data0, e.data1);
      break;
    case MEventStatus::Expression:
      ch->SetExpression(e.data0);
      break;
    case MEventStatus::Ring:
      ch->SetRing(e.data0, e.data1);
      break;
    case MEventStatus::Sync:
      ch->SetSync(e.data0, e.data1);
      break;
    case MEventStatus::Portamento:
      ch->SetPortamento(wrapMul100(e.data0), spt * static_cast<double>(e.data1));
      break;
    case MEventStatus::MidiPort:
      ch->SetMidiPort(e.data0);
      break;
    case MEventStatus::MidiPortRate: {
      // A rate of 0 gives +inf; the channel ends such a glide at once.
      const double r = static_cast<double>(e.data0);
      ch->SetMidiPortRate((kPortRateBase - kPortRateSlope * r * kPortRateScale) / r);
      break;
    }
    case MEventStatus::PortBase:
      ch->SetPortBase(wrapMul100(e.data0));
      break;
    case MEventStatus::Poly:
      ch->SetVoiceLimit(e.data0);
      break;
    case MEventStatus::SoundOff:
      ch->SetSoundOff();
      break;
    case MEventStatus::ResetAll:
      ch->Reset();
      break;
    case MEventStatus::HwLfo:
      ch->SetHwLfo(e.data0);
      break;
    default:
      // Nop, the unassigned code 5, a loop's events where the track plays
      // once, and anything above 41: consumed only.
      break;
  }
}

}  // namespace orvello
