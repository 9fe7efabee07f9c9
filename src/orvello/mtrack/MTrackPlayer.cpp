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
    l.frame = MNumeric::SatAdd(l.frame, n);
  }
}

std::int64_t MTrackPlayer::nextTempoTick() const {
  const Looping& l = *looping;
  const MLoopPlan& plan = *l.loop.plan;
  // Ticks of the piece count on without end: past the 64-bit range (a
  // hostile tempo makes passes of a few frames long ones) they wrap.
  if (l.change < plan.changes.size()) {
    return MNumeric::WrapAdd(plan.changes[l.change].tick, l.offset);
  }
  return MNumeric::WrapAdd(MNumeric::WrapAdd(plan.start, plan.length), l.offset);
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
  l.offset = MNumeric::WrapAdd(l.offset, plan.length);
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
  } else if (l.at > l.referenceAt && MNumeric::WrapSub(l.at, l.referenceAt) % plan.length == 0) {
    needle = l.referenceNeedle;
    l.referenceAt = l.at;
  }
}

std::int64_t MTrackPlayer::played(MChannelOperand::Int, std::int64_t v) {
  return v;
}

double MTrackPlayer::played(MChannelOperand::Real, std::int64_t v) {
  return static_cast<double>(v);
}

std::int64_t MTrackPlayer::played(MChannelOperand::Cents, std::int64_t v) {
  return wrapMul100(v);
}

double MTrackPlayer::played(MChannelOperand::Samples, std::int64_t v) {
  return spt * static_cast<double>(v);
}

std::int64_t MTrackPlayer::played(MChannelOperand::WholeSamples, std::int64_t v) {
  return MNumeric::TruncSat(spt * static_cast<double>(v));
}

double MTrackPlayer::played(MChannelOperand::LfoRate, std::int64_t v) {
  lfoWidth = spt * static_cast<double>(v);
  // A width of 0 ticks leaves the LFO at its reset phase (frequency 0)
  // instead of handing on 44100 / 0.
  return lfoWidth == 0.0 ? 0.0 : kSampleRateReal / lfoWidth;
}

std::int64_t MTrackPlayer::played(MChannelOperand::LfoPeriods, std::int64_t v) {
  return MNumeric::TruncSat(static_cast<double>(v) * lfoWidth);
}

double MTrackPlayer::played(MChannelOperand::PortRate, std::int64_t v) {
  // A rate of 0 gives +inf; the channel ends such a glide at once.
  const double r = static_cast<double>(v);
  return (kPortRateBase - kPortRateSlope * r * kPortRateScale) / r;
}

void MTrackPlayer::fire(const MEvent& e) {
  switch (e.status) {
    case MEventStatus::EOT:
      isEnd = true;
      break;
    case MEventStatus::Tempo:
      playTempo(e.Tempo());
      break;
    case MEventStatus::Nop:
    case MEventStatus::Unassigned:
    case MEventStatus::LoopStart:  // a loop's events where the track plays once
    case MEventStatus::LoopEnd:
      break;
      // Each operation of the table calls its channel member with the
      // operands as their kinds hand them on.
#define ORVELLO_PLAYED(slot, kind, name) played(MChannelOperand::kind{}, e.data##slot)
#define ORVELLO_CHANNEL_OPERATION(status, number, method, shares, ...) \
  case MEventStatus::status:                                           \
    ch->method(ORVELLO_CHANNEL_EACH(ORVELLO_PLAYED, __VA_ARGS__));     \
    break;
      ORVELLO_CHANNEL_OPERATIONS(ORVELLO_CHANNEL_OPERATION)
#undef ORVELLO_CHANNEL_OPERATION
#undef ORVELLO_PLAYED
    default:
      // A number no status has: consumed only.
      break;
  }
}

}  // namespace orvello
