// A track: recording events, conducting the tempo map and playing on its channel.
#include "orvello/mtrack/MTrack.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "orvello/ichannel/MLanes.h"
#include "orvello/mchannel/MChannel.h"
#include "orvello/mlog/MLog.h"
#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/mpolychannel/MPolyChannel.h"
#include "orvello/msignal/MSignal.h"

namespace orvello {

namespace {

constexpr double kSampleRateReal = static_cast<double>(MUnits::kSampleRate);
constexpr double kTicksPerQuarterReal = static_cast<double>(MUnits::kTicksPerQuarter);
constexpr double kSecondsPerMinute = 60.0;
constexpr double kMsPerSecond = static_cast<double>(MUnits::kMsPerSecond);
// Samples to milliseconds (1000 / 44100, rounded once).
constexpr double kMsPerSample = kMsPerSecond / kSampleRateReal;
// Code-34 rate formula: (8 - 7.99 r / 128) / r.
constexpr double kPortRateBase = 8.0;
constexpr double kPortRateSlope = 7.99;
constexpr double kPortRateScale = 0.0078125;
constexpr std::int64_t kCentsPerSemitone = 100;
constexpr double kTempoScale = 100.0;
// The conductor's tail after the music: 3 s as milliseconds and as samples.
constexpr std::int64_t kConductorTailMSec = 3000;
constexpr std::int64_t kConductorTailSamples =
    kConductorTailMSec * MUnits::kSampleRate / MUnits::kMsPerSecond;

// Pending deltas and ticks are two's-complement quantities: their sums wrap
// (MNumeric::WrapAdd) instead of overflowing.

// Semitones (or note numbers) to cents; the event stores any operand, so the
// product wraps rather than overflowing.
std::int64_t wrapMul100(std::int64_t v) { return MNumeric::WrapMul(v, kCentsPerSemitone); }

// 44100 / (bpm * 96 / 60), in that order of operations.
double samplesPerTick(double bpm) {
  return kSampleRateReal / (bpm * kTicksPerQuarterReal / kSecondsPerMinute);
}

}  // namespace

MTrack::MTrack(std::unique_ptr<IChannel> channel) : ch(std::move(channel)) {
  playTempo(kDefaultTempo);
  RecGate(kDefaultGate);
  RecGate2(0);
}

std::unique_ptr<MTrack> NewMTrackWithChannel(std::unique_ptr<IChannel> channel) {
  return std::make_unique<MTrack>(std::move(channel));
}

std::unique_ptr<MTrack> NewMTrack() { return NewMTrackWithChannel(NewMChannel()); }

// --- Making and filing ------------------------------------------------------

MEvent MTrack::makeEvent() {
  MEvent e = NewMEvent(delta, globalTick);
  delta = 0;
  return e;
}

void MTrack::pushEvent(const MEvent& e) {
  FileTempos();
  if (chordMode) {
    insertEvent(e);
  } else {
    syncTail();
    appendEvent(e);
  }
}

void MTrack::Seek(std::int64_t n) {
  delta = MNumeric::WrapAdd(delta, n);
  globalTick += static_cast<std::uint64_t>(n);
  chordEnd = std::max(chordEnd, globalTick);
}

void MTrack::syncTail() {
  if (tailCount == events.size()) return;
  tailTick = 0;
  ascending = true;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::uint64_t next = tailTick + static_cast<std::uint64_t>(events[i].delta);
    if (i > 0 && next < tailTick) ascending = false;
    tailTick = next;
  }
  tailCount = events.size();
}

void MTrack::appendEvent(MEvent e) {
  const std::uint64_t next = tailTick + static_cast<std::uint64_t>(e.delta);
  if (!events.empty() && next < tailTick) ascending = false;
  tailTick = next;
  events.push_back(e);
  tailCount = events.size();
}

void MTrack::fileAt(std::size_t i, std::uint64_t before, std::uint64_t tick, MEvent e) {
  e.delta = static_cast<std::int64_t>(tick - before);
  if (i == events.size()) {
    appendEvent(e);
    return;
  }
  const std::uint64_t at = before + static_cast<std::uint64_t>(events[i].delta);
  events[i].delta = static_cast<std::int64_t>(at - tick);
  events.insert(events.begin() + static_cast<std::ptrdiff_t>(i), e);
  tailCount = events.size();
}

// The new event goes before the first index whose absolute tick is greater
// than e.tick. On an ascending list that index is found from the end.
void MTrack::insertEvent(MEvent e) {
  FileTempos();
  syncTail();
  const std::uint64_t tick = e.tick;
  std::size_t i = 0;
  std::uint64_t before = 0;
  if (ascending) {
    i = events.size();
    before = tailTick;
    while (i > 0 && before > tick) {
      before -= static_cast<std::uint64_t>(events[i - 1].delta);
      --i;
    }
  } else {
    for (; i < events.size(); ++i) {
      const std::uint64_t at = before + static_cast<std::uint64_t>(events[i].delta);
      if (at > tick) break;
      before = at;
    }
  }
  fileAt(i, before, tick, e);
}

// The new event goes before the first index whose absolute tick is greater
// than tick, or equal to it while that event is not a tempo change. On an
// ascending list the walk starts at the first event of that tick, found from
// the end.
void MTrack::recGlobal(std::uint64_t tick, MEvent e) {
  FileTempos();
  syncTail();
  std::size_t i = 0;
  std::uint64_t before = 0;
  if (ascending) {
    i = events.size();
    before = tailTick;
    while (i > 0 && before >= tick) {
      before -= static_cast<std::uint64_t>(events[i - 1].delta);
      --i;
    }
  }
  for (; i < events.size(); ++i) {
    const std::uint64_t at = before + static_cast<std::uint64_t>(events[i].delta);
    if (at > tick || (at == tick && events[i].status != MEventStatus::Tempo)) break;
    before = at;
  }
  fileAt(i, before, tick, e);
}

// An unordered list has no cheap end to file at: the walk from the start
// does it at once.
bool MTrack::fileTempoAtOnce(const MEvent& e) {
  syncTail();
  const std::uint64_t tick = e.tick;
  if (!ascending) {
    recGlobal(tick, e);
    return true;
  }
  std::size_t i = events.size();
  std::uint64_t before = tailTick;
  while (i > 0 && before >= tick) {
    if (events.size() - i >= kTempoNearEnd) return false;
    before -= static_cast<std::uint64_t>(events[i - 1].delta);
    --i;
  }
  for (; i < events.size(); ++i) {
    const std::uint64_t at = before + static_cast<std::uint64_t>(events[i].delta);
    if (at > tick || (at == tick && events[i].status != MEventStatus::Tempo)) break;
    before = at;
  }
  fileAt(i, before, tick, e);
  return true;
}

// Successive recGlobal calls put every tempo change before the first event
// that is later than it, or of its tick but not a tempo change, and after the
// tempo changes filed before it that share that place and are not later. So
// the batch, ordered by tick with ties in call order, merges into the list
// in one pass with the same result.
void MTrack::FileTempos() {
  if (waitingTempos.empty()) return;
  std::vector<MEvent> batch = std::move(waitingTempos);
  waitingTempos.clear();
  std::stable_sort(batch.begin(), batch.end(),
                   [](const MEvent& a, const MEvent& b) { return a.tick < b.tick; });
  mergeTempos(batch);
}

void MTrack::mergeTempos(const std::vector<MEvent>& tempos) {
  if (tempos.empty()) return;
  std::vector<MEvent> out;
  // Room for the close event a music track gets once the tempo map is in.
  out.reserve(events.size() + tempos.size() + 1);
  std::size_t k = 0;
  std::uint64_t abs = 0;   // running absolute tick of the old list
  std::uint64_t last = 0;  // absolute tick of the last event of out
  auto place = [&](std::uint64_t tick, MEvent e) {
    e.delta = static_cast<std::int64_t>(tick - last);
    last = tick;
    out.push_back(e);
  };
  for (const MEvent& old : events) {
    abs += static_cast<std::uint64_t>(old.delta);
    while (k < tempos.size() &&
           (abs > tempos[k].tick || (abs == tempos[k].tick && old.status != MEventStatus::Tempo))) {
      place(tempos[k].tick, tempos[k]);
      ++k;
    }
    place(abs, old);
  }
  for (; k < tempos.size(); ++k) place(tempos[k].tick, tempos[k]);
  events = std::move(out);
  tailCount = 0;
  tailTick = 0;
  if (!events.empty()) syncTail();
}

// --- Recording operations ---------------------------------------------------

void MTrack::RecNoteWithKeyOnOff(std::int64_t noteNo, std::int64_t len, std::int64_t velocity,
                                 bool keyOn, bool keyOff) {
  MEvent e = makeEvent();
  if (keyOn) {
    e.SetNoteOn(noteNo, velocity);
  } else {
    e.SetNote(noteNo);
  }
  pushEvent(e);
  if (!keyOff) {
    Seek(len);
    return;
  }
  std::int64_t gateLen = MNumeric::Saturate(
      static_cast<__int128>(MNumeric::TruncSat(static_cast<double>(len) * gate)) - gate2);
  if (gateLen <= 0) gateLen = 0;
  Seek(gateLen);
  RecNoteOff(noteNo, velocity);
  Seek(MNumeric::WrapSub(len, gateLen));
  if (chordMode) SeekChordStart();
}

void MTrack::RecNoteOff(std::int64_t noteNo, std::int64_t velocity) {
  record(&MEvent::SetNoteOff, noteNo, velocity);
}

void MTrack::RecRest(std::int64_t len) {
  Seek(len);
  if (chordMode) chordBegin += static_cast<std::uint64_t>(len);
}

void MTrack::RecRestMSec(std::int64_t msec) {
  const double ticks =
      (static_cast<double>(msec) * kSampleRateReal) / (spt * kMsPerSecond);
  Seek(MNumeric::TruncSat(ticks));
}

void MTrack::RecGate(double g) { gate = g; }

void MTrack::RecGate2(std::int64_t n) {
  gate2 = n < 0 ? 0 : MNumeric::Saturate(static_cast<__int128>(n) * 2);
}

void MTrack::RecTempo(std::uint64_t tick, double tempo) {
  // Filed at the requesting track's position; this track's own pending delta
  // is left alone.
  MEvent e = NewMEvent(0, tick);
  e.SetTempo(tempo);
  if (!waitingTempos.empty() || !fileTempoAtOnce(e)) waitingTempos.push_back(e);
}

void MTrack::RecEOT() {
  record(&MEvent::SetEOT);
}

void MTrack::RecClose() {
  record(&MEvent::SetClose);
}

void MTrack::RecForm(std::int64_t form, std::int64_t subForm) {
  record(&MEvent::SetForm, form, subForm);
}

void MTrack::RecEnvelope(std::int64_t env, std::int64_t attack,
                         const std::vector<std::int64_t>& times,
                         const std::vector<std::int64_t>& levels, std::int64_t release) {
  // Envelope 1 for env 1, envelope 2 for every other value.
  const bool first = env == 1;
  record(first ? &MEvent::SetEnvelope1Atk : &MEvent::SetEnvelope2Atk, attack);
  for (std::size_t i = 0; i < times.size(); ++i) {
    const std::int64_t level = i < levels.size() ? levels[i] : 0;
    record(first ? &MEvent::SetEnvelope1Point : &MEvent::SetEnvelope2Point, times[i], level);
  }
  record(first ? &MEvent::SetEnvelope1Rel : &MEvent::SetEnvelope2Rel, release);
}

void MTrack::RecNoiseFreq(std::int64_t freq) {
  record(&MEvent::SetNoiseFreq, freq);
}

void MTrack::RecPWM(std::int64_t width) {
  record(&MEvent::SetPWM, width);
}

void MTrack::RecPan(std::int64_t pan) {
  record(&MEvent::SetPan, pan);
}

void MTrack::RecFormant(std::int64_t vowel) {
  record(&MEvent::SetFormant, vowel);
}

void MTrack::RecDetune(std::int64_t detune) {
  record(&MEvent::SetDetune, detune);
}

void MTrack::RecLFO(std::int64_t depth, std::int64_t width, std::int64_t form,
                    std::int64_t subForm, std::int64_t delay, std::int64_t time,
                    std::int64_t target) {
  record(&MEvent::SetLFOFMSF, form, subForm);
  record(&MEvent::SetLFODPWD, depth, width);
  record(&MEvent::SetLFODLTM, delay, time);
  record(&MEvent::SetLFOTarget, target);
}

void MTrack::RecLPF(std::int64_t swt, std::int64_t amt, std::int64_t frq, std::int64_t res) {
  record(&MEvent::SetLPFSWTAMT, swt, amt);
  record(&MEvent::SetLPFFRQRES, frq, res);
}

void MTrack::RecVolMode(std::int64_t mode) {
  record(&MEvent::SetVolMode, mode);
}

void MTrack::RecInput(std::int64_t sens, std::int64_t pipe) {
  record(&MEvent::SetInput, sens, pipe);
}

void MTrack::RecOutput(std::int64_t mode, std::int64_t pipe) {
  record(&MEvent::SetOutput, mode, pipe);
}

void MTrack::RecExpression(std::int64_t expression) {
  record(&MEvent::SetExpression, expression);
}

void MTrack::RecRing(std::int64_t sens, std::int64_t pipe) {
  record(&MEvent::SetRing, sens, pipe);
}

void MTrack::RecSync(std::int64_t mode, std::int64_t pipe) {
  record(&MEvent::SetSync, mode, pipe);
}

void MTrack::RecPortamento(std::int64_t depth, std::int64_t len) {
  record(&MEvent::SetPortamento, depth, len);
}

void MTrack::RecMidiPort(std::int64_t mode) {
  record(&MEvent::SetMidiPort, mode);
}

void MTrack::RecMidiPortRate(std::int64_t rate) {
  record(&MEvent::SetMidiPortRate, rate);
}

void MTrack::RecPortBase(std::int64_t note) {
  record(&MEvent::SetPortBase, note);
}

void MTrack::RecPoly(std::int64_t voices) {
  record(&MEvent::SetPoly, voices);
  polyFound = true;
}

void MTrack::RecHwLfo(std::int64_t wave, std::int64_t freq, std::int64_t pmd, std::int64_t amd,
                      std::int64_t pms, std::int64_t ams) {
  record(&MEvent::SetHwLfo, wave, freq, pmd, amd, pms, ams);
}

// --- Chords -----------------------------------------------------------------

void MTrack::RecChordStart() {
  if (chordMode) return;
  chordMode = true;
  chordBegin = globalTick;
}

void MTrack::RecChordEnd() {
  if (!chordMode) return;
  FileTempos();
  const std::uint64_t lastTick = events.empty() ? 0 : events.back().tick;
  delta = static_cast<std::int64_t>(chordEnd - lastTick);
  globalTick = chordEnd;
  chordMode = false;
}

void MTrack::SeekChordStart() { globalTick = chordBegin; }

void MTrack::RecGlobalTick(std::uint64_t tick) {
  MEvent e = makeEvent();
  e.SetClose();
  recGlobal(tick, e);
}

void MTrack::UsingPoly(std::int64_t voices) { ch = NewMPolyChannel(voices); }

// --- Tempo map and total time -----------------------------------------------

void MTrack::Conduct(const std::vector<std::unique_ptr<MTrack>>& tracks) {
  std::vector<MTrack*> raw;
  raw.reserve(tracks.size());
  for (const auto& t : tracks) raw.push_back(t.get());
  Conduct(raw);
}

void MTrack::Conduct(const std::vector<MTrack*>& tracks) {
  FileTempos();
  std::uint64_t maxTick = 0;
  for (std::size_t k = 1; k < tracks.size(); ++k) {
    maxTick = std::max(maxTick, tracks[k]->globalTick);
  }

  // The time counts only the tempo map up to the end of the music: a tempo
  // change after every music track has ended must not shorten the piece.
  std::uint64_t total = 0;
  std::uint64_t timedTick = 0;
  std::int64_t sum = 0;
  double s = samplesPerTick(kDefaultTempo);
  bool timing = true;
  std::vector<MEvent> tempos;
  bool inOrder = true;

  // Past the copy budget the later tempo changes are dropped, from the
  // conductor too, as if they had never been written: the time and every
  // track follow one tempo map. A dropped change's delta moves on to the next
  // event, so later ticks stay.
  std::uint64_t tempoCount = 0;
  for (const MEvent& e : events) tempoCount += e.status == MEventStatus::Tempo ? 1 : 0;
  const std::uint64_t musicTracks = tracks.size() > 1 ? tracks.size() - 1 : 1;
  const std::uint64_t keptTempos = std::min(tempoCount, MTrack::kMaxTempoCopies / musicTracks);
  if (keptTempos < tempoCount) {
    MLog::Print("too many tempo changes for " + std::to_string(musicTracks) +
                " tracks: only the first " + std::to_string(keptTempos) + " are kept");
    std::vector<MEvent> kept;
    kept.reserve(events.size() - static_cast<std::size_t>(tempoCount - keptTempos));
    std::uint64_t seen = 0;
    std::int64_t carry = 0;
    for (MEvent e : events) {
      if (e.status == MEventStatus::Tempo && ++seen > keptTempos) {
        carry = MNumeric::WrapAdd(carry, e.delta);
        continue;
      }
      e.delta = MNumeric::WrapAdd(e.delta, carry);
      carry = 0;
      kept.push_back(e);
    }
    // Changes after the last kept event take nothing along: events filed
    // later are placed by absolute tick.
    events = std::move(kept);
  }
  const std::size_t count = events.size();

  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t d = events[i].delta;
    const MEventStatus status = events[i].status;
    const std::int64_t data0 = events[i].data0;
    total += static_cast<std::uint64_t>(d);
    timing = timing && total <= maxTick;
    if (timing) {
      sum = MNumeric::Saturate(static_cast<__int128>(sum) +
                               MNumeric::TruncSat(static_cast<double>(d) * s));
      timedTick = total;
    }
    if (status == MEventStatus::Tempo) {
      const double tempo = static_cast<double>(data0) / kTempoScale;
      if (!tempos.empty() && total < tempos.back().tick) inOrder = false;
      // The event RecTempo (total, tempo) would file.
      MEvent copy = NewMEvent(0, total);
      copy.SetTempo(tempo);
      tempos.push_back(copy);
      if (timing) s = samplesPerTick(tempo);
    }
  }
  // Every tempo change goes into every music track as successive RecTempo
  // calls would file them: ordered by tick (ties in list order), they merge
  // in one pass per track.
  if (!inOrder) {
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const MEvent& a, const MEvent& b) { return a.tick < b.tick; });
  }
  for (std::size_t k = 1; k < tracks.size(); ++k) {
    tracks[k]->FileTempos();
    tracks[k]->mergeTempos(tempos);
  }

  RecGlobalTick(maxTick);
  RecRestMSec(kConductorTailMSec);
  RecEOT();

  const double rest = s * (static_cast<double>(maxTick) - static_cast<double>(timedTick));
  const __int128 samples =
      static_cast<__int128>(sum) + MNumeric::TruncSat(rest) + kConductorTailSamples;
  totalMSec = MNumeric::Saturate(samples * MUnits::kMsPerSecond / MUnits::kSampleRate);
}

// --- Playback ---------------------------------------------------------------

void MTrack::playTempo(double tempo) {
  bpm = tempo;
  calcSpt();
}

void MTrack::calcSpt() { spt = samplesPerTick(bpm); }

void MTrack::OnSampleData(double* samples, std::int64_t start, std::int64_t end) {
  MLanes over = MLanes::Over(samples);
  play(over, start, end, nullptr);
}

void MTrack::OnSampleDataWithSignal(double* samples, std::int64_t start, std::int64_t end,
                                    MSignal* signal) {
  MLanes over = MLanes::Over(samples);
  play(over, start, end, signal);
}

void MTrack::Render(MLanes& out, std::int64_t start, std::int64_t end) {
  play(out, start, end, nullptr);
}

void MTrack::play(MLanes& out, std::int64_t start, std::int64_t end, MSignal* signal) {
  if (isEnd) return;
  FileTempos();
  const std::int64_t c0 = signalCnt;
  bool firstSignal = true;
  if (signal != nullptr) {
    signal->Reset();
    if (globalTick == 0) signal->Add(0, 0, 0);
  }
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

    if (signal == nullptr) {
      ch->Samples(out, end, start, n);
    } else {
      signalCnt += n;
      // At extreme tempos the interval would round to 0 samples and never be
      // used up.
      const std::int64_t interval =
          std::max<std::int64_t>(1, MNumeric::TruncSat(static_cast<double>(SignalInterval) * spt));
      while (signalCnt >= interval) {
        globalTick += static_cast<std::uint64_t>(SignalInterval);
        const std::int64_t x = firstSignal ? c0 : 0;
        firstSignal = false;
        signal->Add(MNumeric::TruncSat(static_cast<double>(interval - x) * kMsPerSample),
                    globalTick, 0);
        signalCnt -= interval;
      }
    }
    start += n;
  }
  if (signal != nullptr) signal->Terminate();
}

void MTrack::fire(const MEvent& e) {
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
      playTempo(static_cast<double>(e.data0) / kTempoScale);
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
      // Nop, the unassigned code 5 and anything above 39: consumed only.
      break;
  }
}

}  // namespace orvello
