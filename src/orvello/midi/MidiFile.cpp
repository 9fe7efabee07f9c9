// A compiled piece's events written as a Standard MIDI File.
#include "orvello/midi/MidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <set>
#include <utility>

#include "orvello/mevent/MEvent.h"
#include "orvello/mml/MMLTempoMap.h"
#include "orvello/mnumeric/MNumeric.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/mtrack/MTrack.h"
#include "orvello/piece/Piece.h"

namespace orvello {

namespace {

constexpr std::int64_t kBefore = std::numeric_limits<std::int64_t>::min();
// A variable-length delta holds 28 bits; a longer pause is carried by empty
// text events.
constexpr std::int64_t kMaxDelta = 0x0FFFFFFF;
constexpr std::int64_t kMaxTempoMicros = 0xFFFFFF;
constexpr double kMicrosPerMinuteHundredths = 6e9;  // tempos are stored in hundredths
// General MIDI's bend range, and the widest that synthesizers take.
constexpr std::int64_t kMinBendSemitones = 2;
constexpr std::int64_t kMaxBendSemitones = 24;
constexpr std::int64_t kCentsPerSemitone = 100;
constexpr std::int64_t kBendCentre = 8192;
constexpr std::int64_t kBendMax = 16383;
// A glide is written as a bend every this many ticks (a 96th of a whole
// note), in at most this many steps.
constexpr std::int64_t kGlideStep = 4;
constexpr std::int64_t kMaxGlideSteps = 256;
constexpr std::int64_t kMaxValue = 127;

// Status bytes, controllers and meta types.
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControl = 0xB0;
constexpr std::uint8_t kProgram = 0xC0;
constexpr std::uint8_t kBend = 0xE0;
constexpr std::uint8_t kMeta = 0xFF;
constexpr std::uint8_t kMetaText = 0x01;
constexpr std::uint8_t kMetaCopyright = 0x02;
constexpr std::uint8_t kMetaName = 0x03;
constexpr std::uint8_t kMetaMarker = 0x06;
constexpr std::uint8_t kMetaEnd = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr int kPortamentoTime = 5;
constexpr int kDataEntry = 6;
constexpr int kVolume = 7;
constexpr int kPan = 10;
constexpr int kDataEntryFine = 38;
constexpr int kPortamentoSwitch = 65;
constexpr int kPortamentoControl = 84;
constexpr int kRpnFine = 100;
constexpr int kRpnCoarse = 101;
constexpr int kRpnNone = 127;
// Keys of the controls past the controller numbers: what a span's start
// keeps the last of.
constexpr int kKeyProgram = 256;
constexpr int kKeyBend = 257;
constexpr int kKeyTempo = 258;

constexpr const char* kNoises = "chip noises (@4, @7, @8, @11, @12)";
constexpr const char* kPipes = "pipes and sync (@i, @o, @r, @s)";
constexpr const char* kWaves = "wave memories (@10, @13)";

// What each sound form is called and the General MIDI program (from 0)
// nearest it; what of its sound no program has, where that is much.
struct FormSound {
  const char* name;
  int program;
  const char* leftOut;
};
constexpr FormSound kForms[MOscillator::kSlots] = {
    {"sine", 73, nullptr},      // flute
    {"saw", 81, nullptr},       // sawtooth lead
    {"triangle", 79, nullptr},  // ocarina
    {"pulse", 80, nullptr},     // square lead
    {"noise", 122, kNoises},    // seashore
    {"FC pulse", 80, nullptr},
    {"FC triangle", 79, nullptr},
    {"FC noise", 122, kNoises},
    {"FC short noise", 122, kNoises},
    {"DPCM", 118, "DPCM samples (@9)"},  // synth drum
    {"GB wave", 80, kWaves},
    {"GB noise", 122, kNoises},
    {"GB short noise", 122, kNoises},
    {"wave", 80, kWaves},
    {"FM", 0, "FM timbres (@14)"},  // piano
};

// What an event that sets up the sound leaves out of the file.
const char* leftOutBy(MEventStatus s) {
  switch (s) {
    case MEventStatus::Envelope1Atk:
    case MEventStatus::Envelope1Point:
    case MEventStatus::Envelope1Rel:
    case MEventStatus::Envelope2Atk:
    case MEventStatus::Envelope2Point:
    case MEventStatus::Envelope2Rel:
      return "envelopes (@e)";
    case MEventStatus::LFOFMSF:
    case MEventStatus::LFODPWD:
    case MEventStatus::LFODLTM:
    case MEventStatus::LFOTarget:
      return "LFOs (@l)";
    case MEventStatus::LPFSWTAMT:
    case MEventStatus::LPFFRQRES:
      return "filters (@f)";
    case MEventStatus::Formant:
      return "formants (@')";
    case MEventStatus::NoiseFreq:
      return "noise rates (@n)";
    case MEventStatus::PWM:
      return "pulse widths (@w)";
    case MEventStatus::VolMode:
      return "volume curves (x)";
    case MEventStatus::Input:
    case MEventStatus::Ring:
    case MEventStatus::Sync:
      return kPipes;
    case MEventStatus::HwLfo:
      return "the FM chip's LFO (@mh)";
    default:
      return nullptr;
  }
}

std::int64_t clampValue(std::int64_t v) {
  return std::clamp<std::int64_t>(v, 0, kMaxValue);
}

struct Note {
  std::int64_t start;
  std::int64_t end;
  int pitch;
  int velocity;
};

// A setting at a tick: a controller (key 0..127 its number), the program,
// the bend in cents, or the conductor's tempo in microseconds a quarter.
struct Control {
  std::int64_t tick;
  int key;
  std::int64_t value;
};

// What one music track holds, as the file will have it.
struct TrackContent {
  std::vector<Note> notes;
  std::vector<Control> controls;
  std::string name;
};

// The categories left out and the tracks that use them.
using LeftOut = std::map<std::string, std::set<std::int64_t>>;

// The notes and controls of a music track, from its events.
TrackContent readTrack(const MTrack& track, std::int64_t number, LeftOut& leftOut) {
  TrackContent out;
  const auto miss = [&](const char* what) {
    if (what != nullptr) leftOut[what].insert(number);
  };
  // The piece's starting sound, pan and volume, before anything the track sets.
  std::int64_t form = MOscillator::kFirstForm;
  std::int64_t timbre = 0;
  out.controls.push_back({kBefore, kKeyProgram, kForms[form].program});
  out.controls.push_back({kBefore, kVolume, kMaxValue});
  out.controls.push_back({kBefore, kPan, 64});
  // The notes sounding, by pitch: start and velocity; the one a slur goes on
  // from.
  std::map<int, std::pair<std::int64_t, int>> sounding;
  int last = -1;
  const auto end = [&](int pitch, std::int64_t tick) {
    const auto it = sounding.find(pitch);
    if (it == sounding.end()) return;
    out.notes.push_back({it->second.first, tick, pitch, it->second.second});
    sounding.erase(it);
  };
  const auto start = [&](int pitch, int velocity, std::int64_t tick) {
    // The same key again ends the note it held.
    end(pitch, tick);
    sounding[pitch] = {tick, velocity};
    last = pitch;
    if (out.name.empty()) {
      out.name = "Track " + std::to_string(number) + " (" + kForms[form].name +
                 (form == MOscillator::kOPM ? " timbre " + std::to_string(timbre) : "") + ")";
    }
  };
  const auto pitchOf = [&](std::int64_t noteNo) {
    if (noteNo < 0 || noteNo > kMaxValue) miss("notes below 0 or above 127 (held to the nearest)");
    return static_cast<int>(clampValue(noteNo));
  };
  // Pitch bend: the detune, and the glide of a portamento (from its depth
  // down to nothing over its length), written as it goes.
  std::int64_t detune = 0;
  std::int64_t glideAt = 0;
  std::int64_t glideLength = 0;
  std::int64_t glideCents = 0;
  std::int64_t glideStep = kGlideStep;
  std::int64_t glideWritten = kBefore;
  const auto glideOffset = [&](std::int64_t tick) -> std::int64_t {
    if (glideCents == 0 || glideLength <= 0 || tick >= MNumeric::SatAdd(glideAt, glideLength)) {
      return 0;
    }
    const double left =
        1.0 - static_cast<double>(tick - glideAt) / static_cast<double>(glideLength);
    return MNumeric::RoundSat(static_cast<double>(glideCents) * left);
  };
  const auto bend = [&](std::int64_t tick) {
    out.controls.push_back({tick, kKeyBend, MNumeric::SatAdd(detune, glideOffset(tick))});
  };
  // The glide's bends at its steps before tick, its end the last.
  const auto glideUpTo = [&](std::int64_t tick) {
    if (glideCents == 0 || glideLength <= 0) return;
    const std::int64_t glideEnd = MNumeric::SatAdd(glideAt, glideLength);
    std::int64_t t = glideWritten == kBefore
                         ? glideAt
                         : std::min(MNumeric::SatAdd(glideWritten, glideStep), glideEnd);
    for (; glideWritten != glideEnd && t < tick;
         t = std::min(MNumeric::SatAdd(t, glideStep), glideEnd)) {
      bend(t);
      glideWritten = t;
    }
  };
  bool heard = true;
  std::int64_t tick = 0;
  for (const MEvent& e : track.events) {
    tick = MNumeric::SatAdd(tick, e.delta);
    glideUpTo(tick);
    switch (e.Status()) {
      case MEventStatus::NoteOn:
        if (!heard) {
          miss("notes sent to a pipe (@o), which are not heard");
          last = -1;
          break;
        }
        if (e.data1 <= 0) miss("notes of velocity 0 (written as 1, the softest)");
        start(pitchOf(e.data0),
              static_cast<int>(std::clamp<std::int64_t>(e.data1, 1, kMaxValue)), tick);
        break;
      case MEventStatus::Note:
        // A slur goes on from the last note: to the same pitch as one note,
        // to another as the next note, where the first ends.
        if (last >= 0 && sounding.count(last) > 0) {
          const int pitch = pitchOf(e.data0);
          if (pitch != last) {
            const int velocity = sounding[last].second;
            end(last, tick);
            start(pitch, velocity, tick);
          }
        }
        break;
      case MEventStatus::NoteOff:
        end(pitchOf(e.data0), tick);
        break;
      case MEventStatus::Pan:
        out.controls.push_back({tick, kPan, clampValue(e.data0)});
        break;
      case MEventStatus::Expression:
        out.controls.push_back({tick, kVolume, clampValue(e.data0)});
        break;
      case MEventStatus::Detune:
        detune = e.data0;
        bend(tick);
        break;
      case MEventStatus::Portamento:
        // From the depth to nothing over the length; the end of a glide
        // (depth 0) puts the bend back to the detune.
        glideAt = tick;
        glideLength = e.data1;
        glideCents = MNumeric::SatMul(e.data0, kCentsPerSemitone);
        glideStep = std::max(kGlideStep, glideLength / kMaxGlideSteps + 1);
        glideWritten = kBefore;
        if (glideCents == 0 || glideLength <= 0) {
          glideCents = 0;
          bend(tick);
        }
        glideUpTo(MNumeric::SatAdd(tick, 1));
        break;
      case MEventStatus::MidiPort:
        out.controls.push_back({tick, kPortamentoSwitch, e.data0 != 0 ? kMaxValue : 0});
        break;
      case MEventStatus::MidiPortRate:
        out.controls.push_back({tick, kPortamentoTime, clampValue(e.data0)});
        break;
      case MEventStatus::PortBase:
        out.controls.push_back({tick, kPortamentoControl, clampValue(e.data0)});
        break;
      case MEventStatus::Form:
        form = MOscillator::Selected(e.Form());
        timbre = e.SubForm();
        miss(kForms[form].leftOut);
        out.controls.push_back({tick, kKeyProgram, kForms[form].program});
        break;
      case MEventStatus::Output:
        heard = e.data0 == 0;
        if (!heard) miss(kPipes);
        break;
      default:
        miss(leftOutBy(e.Status()));
        break;
    }
  }
  glideUpTo(MNumeric::SatAdd(tick, 1));
  // What a tie or a gate left sounding ends with the track.
  while (!sounding.empty()) end(sounding.begin()->first, tick);
  if (out.name.empty()) out.name = "Track " + std::to_string(number);
  return out;
}

// The controls of the span: the last of each kind before its start takes
// effect at the start (unless one of that kind is set there), those at or
// after its end go.
std::vector<Control> inSpan(const std::vector<Control>& controls, std::int64_t from,
                            std::int64_t to) {
  std::map<int, std::size_t> lastBefore;
  std::set<int> setAtFrom;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].tick < from) lastBefore[controls[i].key] = i;
    if (controls[i].tick == from) setAtFrom.insert(controls[i].key);
  }
  std::vector<Control> out;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const Control& c = controls[i];
    const bool kept =
        c.tick < from ? lastBefore[c.key] == i && setAtFrom.count(c.key) == 0 : c.tick < to;
    if (kept) out.push_back({std::max(c.tick, from) - from, c.key, c.value});
  }
  return out;
}

std::vector<Note> notesInSpan(const std::vector<Note>& notes, std::int64_t from, std::int64_t to) {
  std::vector<Note> out;
  for (const Note& n : notes) {
    // A note of no length counts where it starts.
    if (n.start >= to || (n.end <= from && !(n.end == n.start && n.start == from))) continue;
    out.push_back(
        {std::max(n.start, from) - from, std::min(n.end, to) - from, n.pitch, n.velocity});
  }
  return out;
}

// The events of one MIDI track, at ticks, before they are written out.
class TrackWriter {
 public:
  // At one tick: meta events, note-offs, settings, note-ons, in that order,
  // each in the order added.
  enum Order { Meta, Off, Setting, On };

  void Add(std::int64_t tick, Order order, std::vector<std::uint8_t> bytes) {
    events.push_back({tick, order, events.size(), std::move(bytes)});
  }
  void AddMeta(std::int64_t tick, std::uint8_t type, const std::string& text) {
    std::vector<std::uint8_t> b{kMeta, type};
    appendLength(b, text.size());
    b.insert(b.end(), text.begin(), text.end());
    Add(tick, Meta, std::move(b));
  }
  // The track's bytes, "MTrk" and its length first, ending at end.
  std::vector<std::uint8_t> Bytes(std::int64_t end) {
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      return a.tick != b.tick     ? a.tick < b.tick
             : a.order != b.order ? a.order < b.order
                                  : a.seq < b.seq;
    });
    std::vector<std::uint8_t> body;
    std::int64_t at = 0;
    const auto advance = [&](std::int64_t tick) {
      std::int64_t delta = std::max<std::int64_t>(tick - at, 0);
      // An empty text event carries a pause longer than one delta holds.
      for (; delta > kMaxDelta; delta -= kMaxDelta) {
        appendLength(body, kMaxDelta);
        body.insert(body.end(), {kMeta, kMetaText, 0});
      }
      appendLength(body, static_cast<std::uint64_t>(delta));
      at = std::max(at, tick);
    };
    for (const Event& e : events) {
      advance(e.tick);
      body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    advance(std::max(end, at));
    body.insert(body.end(), {kMeta, kMetaEnd, 0});
    std::vector<std::uint8_t> out{'M', 'T', 'r', 'k'};
    appendBigEndian(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }

  static void appendLength(std::vector<std::uint8_t>& b, std::uint64_t v) {
    std::uint8_t groups[10];
    int n = 0;
    do {
      groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v != 0);
    while (n-- > 0) b.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
  }
  static void appendBigEndian(std::vector<std::uint8_t>& b, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }

 private:
  struct Event {
    std::int64_t tick;
    Order order;
    std::size_t seq;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Event> events;
};

std::string joinedTracks(const std::set<std::int64_t>& tracks) {
  std::string out = tracks.size() == 1 ? "track " : "tracks ";
  bool first = true;
  for (const std::int64_t t : tracks) {
    out += (first ? "" : ", ") + std::to_string(t);
    first = false;
  }
  return out;
}

}  // namespace

int MidiFile::ChannelOf(std::int64_t track) {
  constexpr std::int64_t kChannels = 15;  // channel 10 is the drums'
  const auto k = static_cast<int>((std::max<std::int64_t>(track, 1) - 1) % kChannels);
  return k < DrumChannel ? k : k + 1;
}

MidiFile MidiFile::Of(const Piece& piece, const MidiOptions& options) {
  MidiFile file;
  const std::int64_t from = std::max<std::int64_t>(options.fromTick, 0);
  const std::int64_t to = std::max(options.toTick, from);
  LeftOut leftOut;
  std::vector<TrackWriter> writers;
  std::int64_t lastNoteEnd = 0;
  for (std::int64_t t = 1; t <= piece.MusicTracks(); ++t) {
    const auto u = static_cast<std::size_t>(t);
    if (!options.tracks.empty() && (u >= options.tracks.size() || !options.tracks[u])) continue;
    const TrackContent content = readTrack(*piece.tracks[u], t, leftOut);
    const std::vector<Note> notes = notesInSpan(content.notes, from, to);
    // A track that has no note heard in the span is not written.
    if (notes.empty()) continue;
    file.tracks.push_back(t);
    file.notes += static_cast<std::int64_t>(notes.size());
    const bool drums = u < options.drums.size() && options.drums[u];
    const auto channel = static_cast<std::uint8_t>(drums ? DrumChannel : ChannelOf(t));
    std::vector<Control> controls = inSpan(content.controls, from, to);

    // The bend range the track's bends need, from General MIDI's 2
    // semitones up to 24.
    std::int64_t widest = 0;
    for (const Control& c : controls) {
      if (c.key == kKeyBend) widest = std::max({widest, c.value, MNumeric::SatNegate(c.value)});
    }
    const std::int64_t range = std::clamp<std::int64_t>(
        MNumeric::SatAdd(widest, kCentsPerSemitone - 1) / kCentsPerSemitone, kMinBendSemitones,
        kMaxBendSemitones);
    if (widest > kMaxBendSemitones * kCentsPerSemitone) {
      leftOut["pitch bends past 24 semitones (held there)"].insert(t);
    }

    TrackWriter& w = writers.emplace_back();
    w.AddMeta(0, kMetaName, content.name);
    const auto control = [&](std::int64_t tick, int number, std::int64_t value) {
      w.Add(tick, TrackWriter::Setting,
            {static_cast<std::uint8_t>(kControl | channel), static_cast<std::uint8_t>(number),
             static_cast<std::uint8_t>(value)});
    };
    if (widest > 0) {
      control(0, kRpnCoarse, 0);
      control(0, kRpnFine, 0);
      control(0, kDataEntry, range);
      control(0, kDataEntryFine, 0);
      control(0, kRpnCoarse, kRpnNone);
      control(0, kRpnFine, kRpnNone);
    }
    for (const Control& c : controls) {
      if (c.key == kKeyProgram) {
        w.Add(c.tick, TrackWriter::Setting,
              {static_cast<std::uint8_t>(kProgram | channel), static_cast<std::uint8_t>(c.value)});
      } else if (c.key == kKeyBend) {
        const double scaled = static_cast<double>(c.value) * static_cast<double>(kBendCentre) /
                              static_cast<double>(range * kCentsPerSemitone);
        const std::int64_t v =
            std::clamp<std::int64_t>(kBendCentre + MNumeric::RoundSat(scaled), 0, kBendMax);
        w.Add(c.tick, TrackWriter::Setting,
              {static_cast<std::uint8_t>(kBend | channel), static_cast<std::uint8_t>(v & 0x7F),
               static_cast<std::uint8_t>(v >> 7)});
      } else {
        control(c.tick, c.key, c.value);
      }
    }
    for (const Note& n : notes) {
      w.Add(n.start, TrackWriter::On,
            {static_cast<std::uint8_t>(kNoteOn | channel), static_cast<std::uint8_t>(n.pitch),
             static_cast<std::uint8_t>(n.velocity)});
      w.Add(n.end, n.end == n.start ? TrackWriter::On : TrackWriter::Off,
            {static_cast<std::uint8_t>(kNoteOff | channel), static_cast<std::uint8_t>(n.pitch), 0});
      lastNoteEnd = std::max(lastNoteEnd, n.end);
    }
  }

  // The piece ends with its tail, the time after the music that the
  // playing time holds.
  const MMLTempoMap tempo(piece.tracks.empty() ? nullptr : piece.tracks[0].get());
  std::int64_t pieceEnd = tempo.TickAt(static_cast<double>(piece.totalMSec));
  if (tempo.MSecAt(pieceEnd) < static_cast<double>(piece.totalMSec)) ++pieceEnd;
  const std::int64_t end =
      options.trim ? lastNoteEnd : std::max(lastNoteEnd, std::min(pieceEnd, to) - from);

  // The conductor: the tags, the tempo map.
  TrackWriter conductor;
  if (!piece.title.empty()) conductor.AddMeta(0, kMetaName, piece.title);
  if (!piece.artist.empty()) conductor.AddMeta(0, kMetaCopyright, piece.artist);
  if (!piece.comment.empty()) conductor.AddMeta(0, kMetaText, piece.comment);
  std::vector<Control> tempos{{kBefore, kKeyTempo, 500000}};
  if (!piece.tracks.empty()) {
    std::int64_t tick = 0;
    for (const MEvent& e : piece.tracks[0]->events) {
      tick = MNumeric::SatAdd(tick, e.delta);
      if (e.Status() != MEventStatus::Tempo || e.data0 <= 0) continue;
      const std::int64_t micros =
          MNumeric::RoundSat(kMicrosPerMinuteHundredths / static_cast<double>(e.data0));
      if (micros > kMaxTempoMicros) leftOut["tempos below 3.58 beats a minute (written as that)"];
      tempos.push_back({tick, kKeyTempo, std::clamp<std::int64_t>(micros, 1, kMaxTempoMicros)});
    }
  }
  // A loop that repeats whole: markers where it starts and ends, as game
  // engines and trackers read them.
  if (piece.loop.Loops() && piece.loop.linedUp) {
    const std::int64_t loopStart = piece.loop.plan.start;
    const std::int64_t loopEnd = MNumeric::SatAdd(loopStart, piece.loop.plan.length);
    if (loopStart >= from && loopStart < to) conductor.AddMeta(loopStart - from, kMetaMarker, "loopStart");
    if (loopEnd > from && loopEnd <= to) conductor.AddMeta(loopEnd - from, kMetaMarker, "loopEnd");
  }
  for (const Control& c : inSpan(tempos, from, to)) {
    std::vector<std::uint8_t> b{kMeta, kMetaTempo, 3};
    TrackWriter::appendBigEndian(b, static_cast<std::uint64_t>(c.value), 3);
    conductor.Add(c.tick, TrackWriter::Setting, std::move(b));
  }

  // Every track ends where the piece does.
  std::vector<std::uint8_t>& out = file.bytes;
  out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  TrackWriter::appendBigEndian(out, writers.size() + 1, 2);
  TrackWriter::appendBigEndian(out, TicksPerQuarter, 2);
  const auto append = [&out, end](TrackWriter& w) {
    const std::vector<std::uint8_t> chunk = w.Bytes(end);
    out.insert(out.end(), chunk.begin(), chunk.end());
  };
  append(conductor);
  for (TrackWriter& w : writers) append(w);
  for (const auto& [what, tracks] : leftOut) {
    file.leftOut.push_back(tracks.empty() ? what : what + ": " + joinedTracks(tracks));
  }
  return file;
}

}  // namespace orvello
