// The command interpreter: notes, rests, single-letter commands and the
// at-commands, recorded into the current track.
#include <algorithm>
#include <limits>
#include <string_view>

#include "orvello/mml/MML.h"
#include "orvello/mnumeric/MNumeric.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/moscmod/moscfcdpcm/MOscFcDpcm.h"
#include "orvello/moscmod/moscgbwave/MOscGbWave.h"
#include "orvello/moscmod/moscopm/MOscOPM.h"
#include "orvello/moscmod/moscwave/MOscWave.h"
#include "orvello/mtrack/MTrack.h"
#include "orvello/mwarning/MWarning.h"

namespace orvello {

namespace {


// Reads the fully expanded text one command at a time and records what it says as events of the
// current track. process() loops over firstLetter(), which handles notes and single-letter
// commands and passes "@" on to atmark() and its helpers. They share the cursor letter, and each
// must leave it just after what it has read, because the next command starts there. Settings such
// as octave, velocity and keyoff live in the compiler and shape the notes that follow, while tempo
// changes go to the conductor, tracks[0]. A ";" closes the current track's chord and loop before
// trackNo moves on, and the end of the text does the same for the last track.
constexpr std::int64_t kOctaveMin = -2;
constexpr std::int64_t kOctaveMax = 8;
constexpr std::int64_t kSemitonesPerOctave = 12;
constexpr std::int64_t kVelocityMax = 127;
constexpr std::int64_t kCoarseVelocityStep = 8;
constexpr std::int64_t kCoarseVelocityOffset = 7;
constexpr double kMinTempo = 1.0;
constexpr char32_t kFirstNonAscii = 0x80;

// At-command limits.
constexpr std::int64_t kTopPipe = 3;  // pipes and sync sources are 0 ... 3
constexpr std::int64_t kNoiseFreqMax = 127;
constexpr std::int64_t kPanMin = 1;
constexpr std::int64_t kPanMax = 127;
constexpr std::int64_t kPanDefault = 64;
constexpr std::int64_t kPWMDefault = 50;
constexpr std::int64_t kPWMMax = 99;
constexpr std::int64_t kExpressionMax = 127;
constexpr std::int64_t kGate2Default = 2;
constexpr std::int64_t kEnvTimeDefault = 64;
constexpr std::int64_t kEnvLevelDefault = 32;
constexpr std::int64_t kPortRateMax = 127;
constexpr std::int64_t kPortBaseDefault = 60;
constexpr std::int64_t kPortBaseMax = 127;
constexpr std::int64_t kSyncModeMaster = 1;  // the source is written like an output pipe
constexpr std::int64_t kSyncModeSlave = 2;   // the source is read like an input pipe
constexpr std::int64_t kPortModeRate = 2;
constexpr std::int64_t kPortModeBase = 3;

// Semitone of a note letter, or -1.
std::int64_t semitoneOf(char32_t c) {
  switch (c) {
    case U'c': return 0;
    case U'd': return 2;
    case U'e': return 4;
    case U'f': return 5;
    case U'g': return 7;
    case U'a': return 9;
    case U'b': return 11;
    default: return -1;
  }
}

// Encodes a character for a warning's text. For U+00E9 the second branch gives 0xC3 (0xC0 | 3) and
// 0xA9 (0x80 | 0x29).
std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// A track that nothing has been recorded into yet: equal to a new one.
bool isPristine(const MTrack& t) {
  return t.events.empty() && t.delta == 0 && t.globalTick == 0 && t.gate == MTrack::kDefaultGate &&
         t.gate2 == 0 && !t.chordMode && t.chordBegin == 0 && t.chordEnd == 0;
}

}  // namespace

void MML::process() {
  syncOrigins();
  begin();
  while (letter < static_cast<std::int64_t>(string.size())) {
    // Taken before the command runs, because a ";" may advance trackNo while still belonging to
    // the track it ends.
    const std::int64_t track = trackNo;
    const std::int64_t from = letter;
    firstLetter();
    placeCommand(track, from, letter);
  }
  // The last track has no ";" after it, so its chord and loop are closed here. checkLoops compares
  // the tracks and must come after the last of them has ended.
  closeChordCheck();
  endTrackLoop();
  checkLoops();
}

// Widens the current track's place in the input to take in one command. The command's first and
// last bytes are looked up separately, since they may come from different calls or different
// files.
void MML::placeCommand(std::int64_t track, std::int64_t from, std::int64_t to) {
  // A ";" read in a track that has nothing yet (";;", or a track of
  // settings only) does not start that track's place.
  const bool separator = string[static_cast<std::size_t>(from)] == ';';
  // The place in the text itself: a byte a macro brought in stands at the
  // call that brought it ("$" and the name).
  const auto written = [this](MMLOrigin o, std::uint32_t& end) {
    end = o.pos + 1;
    // Climbs from a call inside a macro to the call around it, ending at the outermost one in the
    // text. A caller's index must be smaller than the callee's; any other value becomes 0, so the
    // walk must end.
    for (std::uint32_t c = o.call; c != 0 && c < calls.size();) {
      const MacroCall& call = calls[c];
      end = static_cast<std::uint32_t>(call.site.pos + 1 + call.name.size());
      o = call.site;
      c = call.site.call < c ? call.site.call : 0;
    }
    return o.pos;
  };
  const auto note = [&](std::uint32_t at, std::uint32_t end, bool starts) {
    const std::size_t file = sourceLines.FileAt(at);
    TrackPlace* place = nullptr;
    // Commands come mostly in order: the last place is nearly always theirs.
    for (auto it = trackPlaces.rbegin(); it != trackPlaces.rend(); ++it) {
      if (it->track == track && it->file == file) {
        place = &*it;
        break;
      }
      // Places are appended with track numbers that never fall, so once a lower number shows up,
      // no older entry can match.
      if (it->track < track) break;
    }
    if (place == nullptr) {
      if (!starts) return;
      trackPlaces.push_back({track, file, at, end});
      return;
    }
    place->from = std::min(place->from, at);
    place->to = std::max(place->to, end);
  };
  std::uint32_t end = 0;
  const std::uint32_t first = written(origins.At(from), end);
  note(first, end, !separator);
  // to is one past the command, so its last byte is to - 1: for a command at bytes 5 up to 7 that
  // is byte 6.
  const std::uint32_t last = written(origins.At(std::max(from, to - 1)), end);
  note(last, end, !separator);
}

// Twelve semitones per octave counted from octave 0: in octave 5 an "a" (9) gives 69, and in
// octave 4 a "c" gives 48. Saturating arithmetic keeps huge octaves or shifts from overflowing.
std::int64_t MML::noteNumber(std::int64_t s) const {
  return MNumeric::SatAdd(s, MNumeric::SatMul(octave, kSemitonesPerOctave));
}

// Consumes one character, then whatever numbers its command takes. The character is always
// consumed, even when unknown, so the loop in process() moves forward.
void MML::firstLetter() {
  commandStart = letter;
  const char32_t c = getCharNext();
  MTrack& track = *tracks[static_cast<std::size_t>(trackNo)];
  const std::int64_t semitone = semitoneOf(c);
  if (semitone >= 0) {
    note(semitone);
    return;
  }
  switch (c) {
    case U'r':
      rest();
      return;
    case U'o':
      // Only "o" holds the octave to its range, so "o9" gives 8; "<" and ">" step on from there
      // without a limit other than saturation.
      octave = std::clamp(getUInt(octave), kOctaveMin, kOctaveMax);
      return;
    case U'<':
      // With relativeDir true, its starting value, "<" goes up an octave and ">" goes down; false
      // swaps them.
      octave = MNumeric::SatAdd(octave, relativeDir ? 1 : -1);
      return;
    case U'>':
      octave = MNumeric::SatAdd(octave, relativeDir ? -1 : 1);
      return;
    case U'l':
      length = getDot(len2tick(getUInt(0)));
      return;
    case U'q':
      gate = getUInt(gate);
      // The gate is a fraction of maxGate: with the starting values, 15 / 16 = 0.9375 of the note.
      track.RecGate(static_cast<double>(gate) / static_cast<double>(maxGate));
      return;
    case U'v': {
      // Coarse velocity maps n to 8n + 7, so "v15" gives 127 and "v0" gives 7. A bare "v" works
      // back from the current velocity and rounds down: 100 gives (100 - 7) / 8 = 11, and so 95.
      // Clearing velDetail makes later "(" and ")" move in steps of 8.
      velDetail = false;
      const std::int64_t n = getUInt((velocity - kCoarseVelocityOffset) / kCoarseVelocityStep);
      velocity = std::clamp(
          MNumeric::SatAdd(MNumeric::SatMul(n, kCoarseVelocityStep), kCoarseVelocityOffset),
          std::int64_t{0}, kVelocityMax);
      return;
    }
    case U'(':
    case U')': {
      const std::int64_t n = getUInt(1);
      const std::int64_t step = velDetail ? n : MNumeric::SatMul(n, kCoarseVelocityStep);
      // With velDir true "(" raises and ")" lowers; false swaps them. After "v11" (95) a "(" gives
      // 103, while after "@v95" it gives 96.
      const bool raise = (c == U'(') == velDir;
      velocity = raise ? std::min(MNumeric::SatAdd(velocity, step), kVelocityMax)
                       : std::max(MNumeric::SatSub(velocity, step), std::int64_t{0});
      return;
    }
    case U't':
      tempo = std::max(getUNumber(tempo), kMinTempo);
      // The tempo belongs to the whole piece, so it is filed with the conductor at the tick this
      // track has reached.
      tracks[0]->RecTempo(track.globalTick, tempo);
      return;
    case U'x':
      track.Record(MEventStatus::VolMode, getUInt(1));
      return;
    case U'n':
      if (getChar() == U's') {
        next();
        // Sets the transposition outright, where "@ns" adds to it: "ns2" and then "@ns3" leaves 5.
        noteShift = getSInt(noteShift);
      } else {
        // The following character is only looked at, for the warning's text, and is read next as a
        // command of its own. The length test below tells the end of the text from a zero
        // character in it.
        const char32_t following = getChar();
        warningAt(MWarning::UnknownCommand,
                  following == 0 && letter >= static_cast<std::int64_t>(string.size())
                      ? std::string("n")
                      : "n" + utf8(following),
                  commandStart);
      }
      return;
    case U';':
      trackSeparator();
      return;
    case U'[':
      // A second "[" before any "]" leaves the first one's position, which is the one an unclosed
      // chord is reported at.
      if (chordOpenAt < 0) {
        chordOpenAt = commandStart;
      }
      track.RecChordStart();
      return;
    case U']':
      if (chordOpenAt < 0) {
        warningAt(MWarning::UnopenedChord, "", commandStart);
      }
      // Reset and recorded even for a "]" without a "[": the warning does not stop the chord end
      // from reaching the track.
      chordOpenAt = -1;
      track.RecChordEnd();
      return;
    case U'@':
      atmark();
      return;
    case U'!':
      loopMarker();
      return;
    default:
      break;
  }
  // Characters beyond ASCII are skipped without a warning.
  if (c < kFirstNonAscii) {
    warningAt(MWarning::UnknownCommand, utf8(c), commandStart);
  }
}

// Reads what follows the note letter: accidentals, then either "*" for a glide or a length with
// its ties. "c%30&%20" is one note of 30 + 20 = 50 ticks.
void MML::note(std::int64_t semitone) {
  const std::int64_t s = MNumeric::SatAdd(MNumeric::SatAdd(semitone, getKeySig()), noteShift);
  if (getChar() == U'*') {
    // In "c*g" the "c" makes no sound here. Its number is kept, and the next note starts the glide
    // from it, with the octave and transposition in force at the "c".
    beforeNote = noteNumber(s);
    portamento = true;
    next();
    return;
  }
  // keyoff still tells how the previous note ended: after a slur it is false, and this note then
  // gets no key-on. It goes back to true before this note's own "&" is looked at.
  const bool keyOn = keyoff;
  keyoff = true;
  std::int64_t total = 0;
  for (bool first = true;; first = false) {
    bool ticks = false;
    if (getChar() == U'%') {
      next();
      ticks = true;
    }
    std::int64_t v = getUInt(0);
    // In "c&d" no number follows the "&", so "c" keeps its length and loses its key-off. The first
    // pass is exempt, because a note may leave its length out.
    if (!first && v == 0) {
      keyoff = false;  // "&" straight before a note: slur
      break;
    }
    if (!ticks) {
      v = len2tick(v);
    }
    total = MNumeric::SatAdd(total, getDot(v));
    if (getChar() != U'&') {
      break;
    }
    next();
  }
  const std::int64_t noteNo = noteNumber(s);
  MTrack& track = *tracks[static_cast<std::size_t>(trackNo)];
  if (portamento) {
    // The bend starts at the earlier note and runs over this note's whole length: in octave 4,
    // "c*g" records 48 - 55 = -7. It must precede the note, and the zero event after the note ends
    // it.
    track.Record(MEventStatus::Portamento, MNumeric::SatSub(beforeNote, noteNo), total);
  }
  // Made before the note is recorded, so that globalTick is still the tick at which it starts.
  if (recordNotes && noteRecords.size() < MaxNoteRecords) {
    syncOrigins();
    const std::uint32_t from = origins.At(commandStart).pos;
    // These are the positions of the bytes themselves, inside a macro's body where they came from
    // one, not at the call as in placeCommand. The last byte can then stand before the first in
    // the input, hence the max.
    const std::uint32_t last = origins.At(std::max(commandStart, letter - 1)).pos;
    noteRecords.push_back({trackNo, track.globalTick, total, noteNo, from, std::max(from, last) + 1});
  }
  track.RecNoteWithKeyOnOff(noteNo, total, velocity, keyOn, keyoff);
  if (portamento) {
    track.Record(MEventStatus::Portamento, 0, 0);
    portamento = false;
  }
}

// Takes a length as a note does, with "%" for plain ticks and dots, but no "&" ties.
void MML::rest() {
  bool ticks = false;
  if (getChar() == U'%') {
    next();
    ticks = true;
  }
  std::int64_t v = getUInt(0);
  if (!ticks) {
    v = len2tick(v);
  }
  tracks[static_cast<std::size_t>(trackNo)]->RecRest(getDot(v));
}

void MML::closeChordCheck() {
  if (chordOpenAt >= 0) {
    warningAt(MWarning::UnclosedChord, "", chordOpenAt);
    chordOpenAt = -1;
  }
}

// Ends the current track and starts the next. The chord and loop checks come first, since they
// work on the track that trackNo still names.
void MML::trackSeparator() {
  closeChordCheck();
  endTrackLoop();
  // A slur left open at the end of one track must not take the key-on from the next track's first
  // note.
  keyoff = true;
  std::int64_t no = trackNo;
  // A track without events gives its number to the next one, so ";;" leaves no gap in the
  // numbering.
  if (tracks[static_cast<std::size_t>(no)]->NumEvents() > 0) {
    ++no;
  }
  if (no >= MaxTracks) {
    // No real piece has this many tracks; the rest of the text is dropped so
    // that a hostile text cannot exhaust memory.
    log.push_back("too many tracks: compiling stopped at track " + std::to_string(MaxTracks - 1));
    trackLimitHit = true;
    // Moving the cursor to the end stops the loop in process(). trackNo keeps its old value, so it
    // still names an existing track.
    letter = static_cast<std::int64_t>(string.size());
    return;
  }
  trackNo = no;
  if (static_cast<std::int64_t>(tracks.size()) <= trackNo) {
    tracks.resize(static_cast<std::size_t>(trackNo) + 1);
  }
  if (static_cast<std::int64_t>(loopMarks.size()) > trackNo) {
    // A track number used again must not inherit the "!" of the empty track that had it before.
    loopMarks[static_cast<std::size_t>(trackNo)] = LoopMark{};
  }
  // Null when resize has just made the entry. That case, and a track without events that has
  // changed in some other way, get a new track below.
  std::unique_ptr<MTrack>& slot = tracks[static_cast<std::size_t>(trackNo)];
  if (slot && isPristine(*slot)) {
    // Same as a new track, without building a voice for every ";" of a
    // text made of separators.
    CreateTrackState();
    return;
  }
  slot = CreateTrack();
}

// Looks at the selector without consuming it, because in the default case that character is the
// first digit of a waveform number. Every other case has to call next() itself.
void MML::atmark() {
  MTrack& track = *tracks[static_cast<std::size_t>(trackNo)];
  // Reads ",n" when a "," follows; otherwise def.
  auto optUInt = [this](std::int64_t def) {
    if (getChar() != U',') {
      return def;
    }
    next();
    return getUInt(def);
  };
  const char32_t c = getChar();
  switch (c) {
    case U'\'':
      next();
      atFormant();
      return;
    case U'd':
      next();
      track.Record(MEventStatus::Detune, getSInt(0));
      return;
    case U'e':
      next();
      atEnvelope();
      return;
    case U'f': {
      next();
      const std::int64_t swt = getSInt(0);
      std::int64_t amt = 0;
      std::int64_t frq = 0;
      std::int64_t res = 0;
      // The values are optional from the right: each is looked for only if the one before it was
      // followed by a comma, and those left out stay 0.
      if (getChar() == U',') {
        next();
        amt = getSInt(0);
        if (getChar() == U',') {
          next();
          frq = getUInt(0);
          if (getChar() == U',') {
            next();
            res = getUInt(0);
          }
        }
      }
      track.RecLPF(swt, amt, frq, res);
      return;
    }
    case U'i':
    case U'r': {
      next();
      const std::int64_t sens = getUInt(0);
      // A pipe can be read only up to the highest one that an "@o" earlier in the text has opened.
      // With pipes 0 to 2 open, a request for 3 reads 2; before any "@o" it reads 0.
      const std::int64_t pipe = std::min(optUInt(0), maxPipe);
      if (c == U'i') {
        track.Record(MEventStatus::Input, sens, pipe);
      } else {
        track.Record(MEventStatus::Ring, sens, pipe);
      }
      return;
    }
    case U'l':
      next();
      atLFO();
      return;
    case U'm':
      next();
      // "@m" without an "h" consumes the "m" and records nothing.
      if (getChar() == U'h') {
        next();
        atHwLfo();
      }
      return;
    case U'n':
      next();
      if (getChar() == U's') {
        next();
        noteShift = MNumeric::SatAdd(noteShift, getSInt(0));
      } else {
        std::int64_t n = getUInt(0);
        // Out of range means 0, not the nearest limit: "@n200" records 0.
        if (n > kNoiseFreqMax || n < 0) {
          n = 0;
        }
        track.Record(MEventStatus::NoiseFreq, n);
      }
      return;
    case U'o': {
      next();
      const std::int64_t mode = getUInt(0);
      std::int64_t pipe = optUInt(0);
      // maxPipe follows the highest pipe written and decides how many pipes the piece has. Pipe 7
      // becomes 3 and sets maxPipe to 3; pipe 1 after that leaves maxPipe at 3.
      if (pipe > maxPipe) {
        maxPipe = pipe;
        if (pipe >= kTopPipe) {
          pipe = kTopPipe;
          maxPipe = kTopPipe;
        }
      }
      track.Record(MEventStatus::Output, mode, pipe);
      return;
    }
    case U'p':
      next();
      if (getChar() == U'l') {
        next();
        // A track may ask for fewer voices than the piece's polyVoice but not for more; without a
        // number it takes them all.
        track.Record(MEventStatus::Poly,
                     std::clamp(getUInt(polyVoice), std::int64_t{0}, polyVoice));
      } else {
        track.Record(MEventStatus::Pan, std::clamp(getUInt(kPanDefault), kPanMin, kPanMax));
      }
      return;
    case U'q':
      next();
      track.RecGate2(getUInt(kGate2Default));
      return;
    case U's': {
      next();
      const std::int64_t mode = getUInt(0);
      std::int64_t source = optUInt(0);
      // A master opens sources as "@o" opens pipes, and a slave is held to those opened so far in
      // the text. Other modes record the source as written.
      if (mode == kSyncModeMaster) {
        if (source > maxSyncSource) {
          maxSyncSource = source;
          if (source >= kTopPipe) {
            source = kTopPipe;
            maxSyncSource = kTopPipe;
          }
        }
      } else if (mode == kSyncModeSlave) {
        source = std::min(source, maxSyncSource);
      }
      track.Record(MEventStatus::Sync, mode, source);
      return;
    }
    case U'u':
      next();
      atPortamento();
      return;
    case U'v':
      next();
      velDetail = true;
      velocity = std::min(getUInt(velocity), kVelocityMax);
      return;
    case U'w': {
      next();
      const std::int64_t w = getSInt(kPWMDefault);
      // The sign is kept and the size held to 1 ... 99, so 0 is never recorded: "@w0" gives 1 and
      // "@w-120" gives -99.
      track.Record(MEventStatus::PWM, w < 0 ? std::clamp(w, -kPWMMax, std::int64_t{-1})
                                            : std::clamp(w, std::int64_t{1}, kPWMMax));
      return;
    }
    case U'x':
      next();
      track.Record(MEventStatus::Expression, std::min(getUInt(kExpressionMax), kExpressionMax));
      return;
    default: {
      // The waveform; also what "@" before a non-selector character does.
      form = getUInt(form);
      std::int64_t sub = 0;
      if (getChar() == U'-') {
        next();
        sub = getUInt(0);
      }
      track.Record(MEventStatus::Form, form, sub);
      checkSlot(form, sub);
      return;
    }
  }
}

// Only warns: the event has already been recorded with the sub as written. It has to be called
// once the command is read to its end, since the warning quotes the text from commandStart to
// letter.
void MML::checkSlot(std::int64_t form, std::int64_t sub) {
  // What SetWaveNo of each form's module makes of sub: the last slot past
  // the end, and slot 0, always there, for one never defined.
  const std::int64_t f = MOscillator::Selected(form);
  const std::int64_t slots = f == MOscillator::kOPM      ? MOscOPM::kTimbreCount
                             : f == MOscillator::kWave   ? MOscWave::kSlots
                             : f == MOscillator::kGbWave ? MOscGbWave::kSlots
                             : f == MOscillator::kFcDpcm ? MOscFcDpcm::kSlots
                                                         : 0;
  const std::int64_t slot = std::min(sub, slots - 1);
  // Forms without slots leave here, as do slot 0 and slots the text defines. The set is looked up
  // by the selected form f, not by the number written.
  if (slots == 0 || slot <= 0 || definedSlots[f].count(slot) != 0) {
    return;
  }
  const std::string written = string.substr(static_cast<std::size_t>(commandStart),
                                            static_cast<std::size_t>(letter - commandStart));
  warningAt(f == MOscillator::kOPM ? MWarning::UndefinedTimbre : MWarning::UndefinedWave, written,
            commandStart, letter - commandStart);
}

void MML::atFormant() {
  const auto close = string.find('\'', static_cast<std::size_t>(letter));
  // Without a closing quote nothing is recorded, and reading goes on just after the opening one.
  if (close == std::string::npos) {
    return;
  }
  const std::string_view text(string.data() + letter,
                              close - static_cast<std::size_t>(letter));
  static constexpr std::string_view kVowels = "aeiou";
  // Stays -1 unless the quotes hold exactly one of the five letters: "@'i'" records 2, "@'ai'" and
  // "@''" record -1.
  std::int64_t vowel = -1;
  if (text.size() == 1) {
    const auto at = kVowels.find(text[0]);
    if (at != std::string_view::npos) {
      vowel = static_cast<std::int64_t>(at);
    }
  }
  tracks[static_cast<std::size_t>(trackNo)]->Record(MEventStatus::Formant, vowel);
  letter = static_cast<std::int64_t>(close) + 1;
}

// Reads "@e" as env, attack, any number of time and level pairs, and a release. "@e1,0,50,20,10"
// gives the pair (50, 20) and release 10; without the last number the release is 0.
void MML::atEnvelope() {
  const std::int64_t env = getUInt(0);
  if (getChar() == U',') {
    next();
  }
  const std::int64_t attack = getUInt(0);
  std::int64_t time = kEnvTimeDefault;
  std::int64_t level = kEnvLevelDefault;
  std::vector<std::int64_t> times;
  std::vector<std::int64_t> levels;
  while (getChar() == U',') {
    next();
    const std::int64_t p = letter;
    // A time or level left out repeats the one before it: "@e1,0,50,20,,10,5" gives (50, 20) and
    // (50, 10), then release 5.
    time = getUInt(time);
    if (getChar() != U',') {
      // A lone number is the release: read it again below.
      letter = p - 1;
      break;
    }
    next();
    level = getUInt(level);
    times.push_back(time);
    levels.push_back(level);
  }
  // RecEnvelope thus gets at least one pair, and as many levels as times: "@e1,5" gives (64, 32).
  if (times.empty()) {
    times.push_back(time);
    levels.push_back(level);
  }
  if (getChar() == U',') {
    next();
  }
  const std::int64_t release = getUInt(0);
  tracks[static_cast<std::size_t>(trackNo)]->RecEnvelope(env, attack, times, levels, release);
}

void MML::atLFO() {
  const std::int64_t depth = getUInt(0);
  if (getChar() == U',') {
    next();
  }
  const std::int64_t width = getUInt(0);
  // Form 1 (waveform 0, not reversed) unless the text names one.
  std::int64_t lfoForm = 1;
  std::int64_t sub = 0;
  std::int64_t delay = 0;
  std::int64_t time = 0;
  std::int64_t target = 0;
  if (getChar() == U',') {
    next();
    std::int64_t sign = 1;
    if (getChar() == U'-') {
      next();
      sign = -1;
    }
    // The waveform is stored one higher so that waveform 0 can carry a sign too: "2" is kept as 3,
    // "-2" as -3 and "-0" as -1. The check at the end takes the 1 off again.
    lfoForm = MNumeric::SatMul(sign, MNumeric::SatAdd(getUInt(1), 1));
    if (getChar() == U'-') {
      next();
      sub = getUInt(0);
    }
    if (getChar() == U',') {
      next();
      delay = getUInt(0);
      if (getChar() == U',') {
        next();
        time = getUInt(0);
        if (getChar() == U',') {
          next();
          target = getUInt(0);
        }
      }
    }
  }
  tracks[static_cast<std::size_t>(trackNo)]->RecLFO(depth, width, lfoForm, sub, delay, time,
                                                     target);
  // The form written is the one the LFO plays (the sign reverses it).
  checkSlot(MNumeric::SatSub(lfoForm < 0 ? MNumeric::SatNegate(lfoForm) : lfoForm, 1), sub);
}

void MML::atHwLfo() {
  constexpr std::size_t kValues = 7;
  // The seventh value is parsed but never recorded; its default is 1.
  std::int64_t v[kValues] = {0, 0, 0, 0, 0, 0, 1};
  v[0] = getUInt(0);
  // Stops at the first value without a comma after it; the rest keep their defaults. All seven
  // have to be consumed, or the last comma and number would be read as commands of their own.
  for (std::size_t i = 1; i < kValues; ++i) {
    if (getChar() != U',') {
      break;
    }
    next();
    v[i] = getUInt(0);
  }
  tracks[static_cast<std::size_t>(trackNo)]->RecHwLfo(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// Mode 0 or 1 is recorded as it is, 2 takes a rate and 3 a base note. Any other mode records
// nothing.
void MML::atPortamento() {
  MTrack& track = *tracks[static_cast<std::size_t>(trackNo)];
  const std::int64_t mode = getUInt(0);
  if (mode == 0 || mode == 1) {
    track.Record(MEventStatus::MidiPort, mode);
  } else if (mode == kPortModeRate) {
    std::int64_t rate = 0;
    if (getChar() == U',') {
      next();
      rate = std::clamp(getUInt(0), std::int64_t{0}, kPortRateMax);
    }
    track.Record(MEventStatus::MidiPortRate, rate);
  } else if (mode == kPortModeBase) {
    // Mode 3 without a value leaves the base as it was.
    if (getChar() != U',') {
      return;
    }
    next();
    // A local copy, so an "o" in here does not change the octave of the notes that follow.
    std::int64_t oct = octave;
    if (getChar() == U'o') {
      next();
      oct = getUInt(0);
    }
    std::int64_t base = 0;
    const std::int64_t semitone = semitoneOf(getChar());
    if (semitone >= 0) {
      next();
      // The letter is already consumed, so getKeySig reads the accidentals after it. With no
      // transposition "@u3,o5c" gives 0 + 5 * 12 = 60, the same base as "@u3," with no value.
      base = MNumeric::SatAdd(MNumeric::SatAdd(MNumeric::SatAdd(getKeySig(), noteShift), semitone),
                    MNumeric::SatMul(oct, kSemitonesPerOctave));
    } else {
      base = getUInt(kPortBaseDefault);
    }
    track.Record(MEventStatus::PortBase, std::clamp(base, std::int64_t{0}, kPortBaseMax));
  }
}

}  // namespace orvello
