// The compiler's state, the order of its passes and the piece it makes.
#include "orvello/mml/MML.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "orvello/mevent/MEvent.h"
#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/msequencer/MTrackOrder.h"
#include "orvello/mtrack/MTrack.h"

namespace orvello {

namespace {

// Drives one compile from text to piece. compile() resets the state, rewrites the text pass by
// pass and lets the interpreter fill the tracks; finish() then conducts them, adds the tail and
// moves them into the Piece. finish() works on the members that compile() left behind and empties
// tracks, so it can run only once per compile. Entry 0 of tracks is the conductor and music starts
// at entry 1. Notes, Outline and TotalMSec read the same members, so the piece's values must be
// taken before the tracks are moved out.
constexpr std::int64_t kTailMSec = 2000;

}  // namespace

MML::MML() = default;

MML::~MML() = default;

// Leaves recordNotes, includes and the two text limits as they are: these are the caller's
// settings and hold from one compile to the next.
void MML::resetState() {
  log.clear();
  definitions = MOscDefinitions{};
  warningRecords.clear();
  noteRecords.clear();
  loopMarks.clear();
  warningsNotStored = 0;
  seenWarnings.clear();
  foldSpans.clear();
  foldedFrom = std::numeric_limits<std::uint32_t>::max();
  lastWarningEnd = MMLOrigin{};
  // Entry 0 stands for no call, so real calls start at index 1; Outline's loop and the walk in
  // placeCommand both rely on it.
  calls.assign(1, MacroCall{});
  definedMacros.clear();
  definedSlots.clear();
  macroPlaces.clear();
  slotPlaces.clear();
  trackPlaces.clear();
  interpreting = false;
  commandStart = 0;
  chordOpenAt = -1;
  trackNo = 1;
  octave = 4;
  relativeDir = true;
  velocity = 100;
  velDetail = true;
  velDir = true;
  length = MUnits::kTicksPerQuarter;
  tempo = MTrack::kDefaultTempo;
  letter = 0;
  keyoff = true;
  gate = 15;
  maxGate = 16;
  form = 3;
  noteShift = 0;
  maxPipe = 0;
  maxSyncSource = 0;
  beforeNote = 0;
  portamento = false;
  usingPoly = false;
  polyVoice = 1;
  polyForce = false;
  metaTitle.clear();
  metaArtist.clear();
  metaCoding.clear();
  metaComment.clear();
  trackLimitHit = false;
}

// Only these three settings start afresh with a track. Others, such as length, form, tempo and
// velDetail, carry over from the track before.
void MML::CreateTrackState() {
  octave = 4;
  velocity = 100;
  noteShift = 0;
}

std::unique_ptr<MTrack> MML::CreateTrack() {
  CreateTrackState();
  return NewMTrack();
}

void MML::compile(const std::string& text) {
  tracks.clear();
  // The conductor first, then music track 1, which is where resetState sets trackNo.
  tracks.push_back(CreateTrack());
  tracks.push_back(CreateTrack());
  resetState();
  // Include lines are replaced first, so the text of included files goes through every later pass
  // as the input's own does.
  processComment(processIncludes(text));
  processTags();
  processMacro();
  removeWhitespacePass();
  processRepeat();
  processGroupNotes();
  interpreting = true;
  process();
  interpreting = false;
  sortWarnings();
}

std::shared_ptr<const Piece> MML::Compile(const std::string& text) {
  compile(text);
  return finish();
}

std::shared_ptr<const Piece> MML::finish() {
  // A text ending with ";" (or a last track that records nothing) leaves one
  // empty track behind.
  if (tracks.size() > 1 && tracks.back()->NumEvents() == 0) {
    tracks.pop_back();
  }
  // The track list must be final here, and the tempo map complete before Notes and TotalMSec below
  // ask the conductor for times.
  tracks[0]->Conduct(tracks, log);
  auto piece = std::make_shared<Piece>();
  piece->writtenTicks.assign(1, 0);
  // Taken before the tail is added below, so these are the lengths as the text wrote them; entry 0
  // only keeps the indexes equal to track numbers.
  for (std::size_t i = 1; i < tracks.size(); ++i) {
    piece->writtenTicks.push_back(static_cast<std::int64_t>(
        std::min<std::uint64_t>(tracks[i]->globalTick, std::numeric_limits<std::int64_t>::max())));
  }
  piece->voices.assign(tracks.size(), 0);
  for (std::size_t i = 1; i < tracks.size(); ++i) {
    MTrack& track = *tracks[i];
    // A track that is not polyphonic keeps the 0 assigned above.
    if (usingPoly && (polyForce || track.FindPoly())) piece->voices[i] = polyVoice;
    // Each music track gets two seconds of rest after its last command, and only then its close
    // event.
    track.RecRestMSec(kTailMSec);
    track.Record(MEventStatus::Close);
  }
  piece->loop = makeLoop(piece->writtenTicks);
  piece->notes = Notes();
  piece->outline = Outline();
  piece->totalMSec = TotalMSec();
  std::vector<const MTrack*> played;
  // Plain pointers stay good through the move below, because moving the vector of unique_ptr
  // leaves the tracks themselves where they are.
  for (const auto& track : tracks) played.push_back(track.get());
  piece->order = MTrackOrder::After(played, definitions.fm);
  piece->tracks = std::move(tracks);
  tracks.clear();
  piece->definitions = std::move(definitions);
  // A moved-from object holds unspecified contents, so a fresh one takes its place.
  definitions = MOscDefinitions{};
  piece->pipes = maxPipe + 1;
  piece->syncSources = maxSyncSource + 1;
  piece->title = metaTitle;
  piece->artist = metaArtist;
  piece->comment = metaComment;
  piece->coding = metaCoding;
  piece->warnings = warningRecords;
  piece->warningsNotStored = warningsNotStored;
  piece->warningText = Warnings();
  piece->log = log;
  return piece;
}

std::int64_t MML::TotalMSec() const {
  return tracks.empty() ? 0 : tracks[0]->TotalMSec();
}

std::vector<std::vector<NoteSpan>> MML::Notes() const {
  const MMLTempoMap tempos = TempoMap();
  std::vector<std::vector<NoteSpan>> out(tracks.size());
  for (const NoteRecord& n : noteRecords) {
    if (n.track < 0 || static_cast<std::size_t>(n.track) >= out.size()) continue;
    const auto tick = static_cast<std::int64_t>(
        std::min<std::uint64_t>(n.tick, std::numeric_limits<std::int64_t>::max()));
    NoteSpan s;
    s.track = n.track;
    s.startTick = tick;
    s.lengthTicks = n.ticks;
    s.startMSec = tempos.MSecAt(tick);
    // The difference of two map times, not ticks times one tempo, so a tempo change inside the
    // note counts.
    s.lengthMSec = tempos.MSecAt(MNumeric::SatAdd(tick, n.ticks)) - s.startMSec;
    s.pitch = n.noteNo;
    const MMLSourceLines::Position at = sourceLines.At(n.from);
    s.line = at.line;
    s.column = at.column;
    const MMLSourceLines::Position end = sourceLines.After(n.to);
    s.endLine = end.line;
    s.endColumn = end.column;
    s.file = sourceLines.FileOf(sourceLines.FileAt(n.from)).name;
    out[static_cast<std::size_t>(n.track)].push_back(s);
  }
  return out;
}

PieceOutline MML::Outline() const {
  const auto span = [this](std::uint32_t from, std::uint32_t to) {
    const MMLSourceLines::Position a = sourceLines.At(from);
    const MMLSourceLines::Position b = sourceLines.After(to);
    return SourceSpan{sourceLines.FileOf(sourceLines.FileAt(from)).name, a.line, a.column, b.line,
                      b.column};
  };
  PieceOutline out;
  for (const MacroPlace& m : macroPlaces) {
    const auto nameTo = static_cast<std::uint32_t>(m.nameFrom + m.name.size());
    out.macros.push_back({m.name, span(m.nameFrom, nameTo), span(m.from, m.to), m.parameters});
  }
  // A call is recorded each time it is expanded (a call in arguments may be
  // scanned again): one entry per place.
  std::map<std::uint32_t, const MacroCall*> byPlace;
  // emplace keeps the first call recorded at a place and ignores the rest; the map also puts the
  // calls in input order.
  for (std::size_t c = 1; c < calls.size(); ++c) byPlace.emplace(calls[c].site.pos, &calls[c]);
  for (const auto& [pos, call] : byPlace) {
    // The 1 is for the "$": a call of "abc" at byte 10 spans bytes 10 up to, not including, 14.
    const auto to = static_cast<std::uint32_t>(pos + 1 + call->name.size());
    out.calls.push_back({call->name, span(pos, to)});
  }
  for (const SlotPlace& s : slotPlaces) out.slots.push_back({s.form, s.number, span(s.from, s.to)});
  // In the order of their numbers, as the interpreter reads them; not the
  // empty track a last ";" leaves (finish drops it).
  for (const TrackPlace& t : trackPlaces) {
    if (t.track < static_cast<std::int64_t>(tracks.size())) out.tracks.push_back({t.track, span(t.from, t.to)});
  }
  return out;
}

}  // namespace orvello
