// A track: recording events and conducting the tempo map.
#include "orvello/mtrack/MTrack.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "orvello/ichannel/MHwLfoWord.h"
#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mnumeric/MUnits.h"

namespace orvello {

namespace {

constexpr double kSampleRateReal = static_cast<double>(MUnits::kSampleRate);
constexpr double kMsPerSecond = static_cast<double>(MUnits::kMsPerSecond);
constexpr double kSecondsPerMinute = 60.0;
// The conductor's tail as samples.
constexpr std::int64_t kConductorTailSamples =
    MTrack::kConductorTailMSec * MUnits::kSampleRate / MUnits::kMsPerSecond;

// Pending deltas and ticks are two's-complement quantities: their sums wrap
// (MNumeric::WrapAdd) instead of overflowing.

}  // namespace

double MTrack::SamplesPerTick(double bpm) {
  return kSampleRateReal / (bpm * static_cast<double>(MUnits::kTicksPerQuarter) / kSecondsPerMinute);
}

MTrack::MTrack() {
  RecGate(kDefaultGate);
  RecGate2(0);
}

std::unique_ptr<MTrack> NewMTrack() { return std::make_unique<MTrack>(); }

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

void MTrack::Record(MEventStatus status, std::int64_t data0, std::int64_t data1) {
  MEvent e = makeEvent();
  e.Set(status, data0, data1);
  pushEvent(e);
}

bool MTrack::FindPoly() const {
  return std::any_of(events.begin(), events.end(),
                     [](const MEvent& e) { return e.status == MEventStatus::Poly; });
}

void MTrack::RecNoteWithKeyOnOff(std::int64_t noteNo, std::int64_t len, std::int64_t velocity,
                                 bool keyOn, bool keyOff) {
  if (keyOn) {
    Record(MEventStatus::NoteOn, noteNo, velocity);
  } else {
    Record(MEventStatus::Note, noteNo);
  }
  if (!keyOff) {
    Seek(len);
    return;
  }
  std::int64_t gateLen = MNumeric::Saturate(
      static_cast<__int128>(MNumeric::TruncSat(static_cast<double>(len) * gate)) - gate2);
  if (gateLen <= 0) gateLen = 0;
  Seek(gateLen);
  Record(MEventStatus::NoteOff, noteNo, velocity);
  Seek(MNumeric::WrapSub(len, gateLen));
  if (chordMode) SeekChordStart();
}

void MTrack::RecRest(std::int64_t len) {
  Seek(len);
  if (chordMode) chordBegin += static_cast<std::uint64_t>(len);
}

void MTrack::RecRestMSec(std::int64_t msec) {
  // At the default tempo: no tempo change plays while a piece is recorded.
  const double ticks = (static_cast<double>(msec) * kSampleRateReal) /
                       (SamplesPerTick(kDefaultTempo) * kMsPerSecond);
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

void MTrack::RecEnvelope(std::int64_t env, std::int64_t attack,
                         const std::vector<std::int64_t>& times,
                         const std::vector<std::int64_t>& levels, std::int64_t release) {
  // Envelope 1 for env 1, envelope 2 for every other value.
  const bool first = env == 1;
  Record(first ? MEventStatus::Envelope1Atk : MEventStatus::Envelope2Atk, attack);
  for (std::size_t i = 0; i < times.size(); ++i) {
    const std::int64_t level = i < levels.size() ? levels[i] : 0;
    Record(first ? MEventStatus::Envelope1Point : MEventStatus::Envelope2Point, times[i], level);
  }
  Record(first ? MEventStatus::Envelope1Rel : MEventStatus::Envelope2Rel, release);
}

void MTrack::RecLFO(std::int64_t depth, std::int64_t width, std::int64_t form,
                    std::int64_t subForm, std::int64_t delay, std::int64_t time,
                    std::int64_t target) {
  Record(MEventStatus::LFOFMSF, form, subForm);
  Record(MEventStatus::LFODPWD, depth, width);
  Record(MEventStatus::LFODLTM, delay, time);
  Record(MEventStatus::LFOTarget, target);
}

void MTrack::RecLPF(std::int64_t swt, std::int64_t amt, std::int64_t frq, std::int64_t res) {
  Record(MEventStatus::LPFSWTAMT, swt, amt);
  Record(MEventStatus::LPFFRQRES, frq, res);
}

void MTrack::RecHwLfo(std::int64_t wave, std::int64_t freq, std::int64_t pmd, std::int64_t amd,
                      std::int64_t pms, std::int64_t ams) {
  Record(MEventStatus::HwLfo, MHwLfoWord::Pack(wave, freq, pmd, amd, pms, ams));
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
  e.Set(MEventStatus::Close);
  recGlobal(tick, e);
}

// --- Tempo map and total time -----------------------------------------------

void MTrack::Conduct(const std::vector<std::unique_ptr<MTrack>>& tracks,
                     std::vector<std::string>& log) {
  std::vector<MTrack*> raw;
  raw.reserve(tracks.size());
  for (const auto& t : tracks) raw.push_back(t.get());
  Conduct(raw, log);
}

void MTrack::Conduct(const std::vector<MTrack*>& tracks, std::vector<std::string>& log) {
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
  double s = SamplesPerTick(kDefaultTempo);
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
    log.push_back("too many tempo changes for " + std::to_string(musicTracks) +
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
    total += static_cast<std::uint64_t>(d);
    timing = timing && total <= maxTick;
    if (timing) {
      sum = MNumeric::Saturate(static_cast<__int128>(sum) +
                               MNumeric::TruncSat(static_cast<double>(d) * s));
      timedTick = total;
    }
    if (status == MEventStatus::Tempo) {
      const double tempo = events[i].Tempo();
      if (!tempos.empty() && total < tempos.back().tick) inOrder = false;
      // The event RecTempo (total, tempo) would file.
      MEvent copy = NewMEvent(0, total);
      copy.SetTempo(tempo);
      tempos.push_back(copy);
      if (timing) s = SamplesPerTick(tempo);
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
  Record(MEventStatus::EOT);

  const double rest = s * (static_cast<double>(maxTick) - static_cast<double>(timedTick));
  const __int128 samples =
      static_cast<__int128>(sum) + MNumeric::TruncSat(rest) + kConductorTailSamples;
  totalMSec = MNumeric::Saturate(samples * MUnits::kMsPerSecond / MUnits::kSampleRate);
}

}  // namespace orvello
