// The library: a compiled piece described, and its render pulled as PCM or collected whole.
#include "orvello/render.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "orvello/mevent/MEvent.h"
#include "orvello/mml/MMLIncludes.h"
#include "orvello/mml/MMLTempoMap.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/mtrack/MTrack.h"
#include "orvello/session/LevelMeter.h"
#include "orvello/session/MusicalTime.h"
#include "orvello/session/PcmConverter.h"
#include "orvello/session/PcmStream.h"
#include "orvello/session/Session.h"
#include "orvello/session/TrackMix.h"
#include "orvello/session/WarningJson.h"
#include "orvello/session/WavHeader.h"

namespace orvello {

namespace {

// Compiling happens once, in CompiledPiece, which keeps the piece and a description made from it;
// streams share that piece and only read it. A Stream checks its options, sets up a PcmStream and
// cuts the chunks it makes into whatever lengths Read asks for, metering them on the way. Render
// drives one Stream from start to end, while Compile stops at the description. A Stream refused in
// its constructor has an error text and no frames, so Error comes first. These assertions keep the
// public constants equal to the session's, which the chunk arithmetic relies on.
static_assert(RenderMaxFrames == SessionPlan::MaxFrames, "the program's own limit");
static_assert(Rendering::SampleRate == SessionPlan::SampleRate);
static_assert(Rendering::Channels == SessionPlan::Channels);
static_assert(Stream::ChunkFrames == SessionPlan::ChunkFrames);

constexpr std::int64_t kChannels = SessionPlan::Channels;
// Bars listed at most: a long piece's ruler needs no more.
constexpr std::int64_t kMaxBars = 20000;

// The compiler's view of the embedder's included files.
MMLIncludes compilerIncludes(const Includes& includes) {
  MMLIncludes out;
  out.inputIdentity = includes.identity;
  // Without a reader the compiler's callback stays unset; only the identity is passed on.
  if (!includes.read) return out;
  // The callback is captured by copy, so it does not depend on the caller's Includes staying
  // alive.
  out.read = [read = includes.read](const std::string& path, const std::string& from) {
    IncludedFile f = read(path, from);
    MMLIncludedFile m;
    // Whatever is neither Read nor NotFound becomes Unreadable, and so would an outcome added
    // later.
    m.outcome = f.outcome == IncludedFile::Outcome::Read       ? MMLIncludedFile::Outcome::Read
                : f.outcome == IncludedFile::Outcome::NotFound ? MMLIncludedFile::Outcome::NotFound
                                                               : MMLIncludedFile::Outcome::Unreadable;
    m.name = std::move(f.name);
    m.identity = std::move(f.identity);
    m.text = std::move(f.text);
    m.lookedFor = std::move(f.lookedFor);
    m.reason = std::move(f.reason);
    return m;
  };
  return out;
}

WarningRecord record(const MWarning::Record& r) {
  WarningRecord w;
  w.index = r.index;
  w.detail = r.detail;
  w.line = r.line;
  w.column = r.column;
  w.endLine = r.endLine;
  w.endColumn = r.endColumn;
  w.track = r.track;
  w.macro = r.macro;
  w.callLine = r.callLine;
  w.callColumn = r.callColumn;
  for (const MWarning::Call& c : r.outerCalls) {
    w.outerCalls.push_back({c.macro, c.line, c.column, c.file});
  }
  // Both languages are written out here, so a reader of the record needs no access to the
  // compiler's warning tables.
  w.japanese = MWarning::Text(r, MWarning::Lang::Japanese);
  w.english = MWarning::Text(r, MWarning::Lang::English);
  w.file = r.file;
  w.callFile = r.callFile;
  for (const MWarning::Site& site : r.includedFrom) {
    w.includedFrom.push_back({site.file, site.line, site.column});
  }
  return w;
}

// The form in force at a track's first note.
Sound firstSound(const MTrack& track) {
  Sound s{MOscillator::kFirstForm, 0};
  for (const MEvent& e : track.events) {
    // Later form events overwrite earlier ones until the first note. A track without notes gives
    // its last form, and one without form events keeps the default.
    if (e.Status() == MEventStatus::NoteOn) break;
    if (e.Status() == MEventStatus::Form) s = {MOscillator::Selected(e.Form()), e.SubForm()};
  }
  return s;
}

PieceInfo describe(const Piece& piece) {
  PieceInfo out;
  out.warnings = piece.warningText;
  out.totalMSec = piece.totalMSec;
  out.title = piece.title;
  out.artist = piece.artist;
  out.comment = piece.comment;
  out.coding = piece.coding;
  out.tracks = piece.MusicTracks();
  for (const MWarning::Record& r : piece.warnings) out.warningRecords.push_back(record(r));
  out.moreWarnings = piece.warningsNotStored;
  out.log = piece.log;
  out.notes.resize(static_cast<std::size_t>(out.tracks));
  // The piece counts the conductor as track 0 and the description does not, so track 1 goes to
  // entry 0. If the compiler kept no notes, this loop does nothing and each track has an empty
  // list.
  for (std::size_t t = 1; t < piece.notes.size() && t <= out.notes.size(); ++t) {
    for (const NoteSpan& n : piece.notes[t]) {
      out.notes[t - 1].push_back(Note{n.track, n.startTick, n.lengthTicks, n.startMSec,
                                      n.lengthMSec, n.pitch, n.line, n.column, n.endLine,
                                      n.endColumn, n.file});
    }
  }
  for (std::size_t t = 1; t < piece.tracks.size(); ++t) {
    out.sounds.push_back(firstSound(*piece.tracks[t]));
  }
  if (piece.loop.Loops()) {
    // A loop is described even when its passes do not repeat exactly; the last field tells the two
    // cases apart.
    out.loop = Loop{piece.loop.startFrame, piece.loop.passFrames, piece.loop.linedUp};
  }
  // The tempo map is built from track 0, so the piece must have its conductor.
  const MMLTempoMap tempo(piece.tracks[0].get());
  for (std::int64_t bar = 0; bar < kMaxBars; ++bar) {
    // A bar is a whole note here. With bars of 2000 ms and a total of 5000 ms, 0, 2000 and 4000
    // are listed and 6000 ends the loop. The total includes the tail, so bars may fall after the
    // last note.
    const double ms = tempo.MSecAt(bar * MUnits::kTicksPerWhole);
    if (ms > static_cast<double>(piece.totalMSec)) break;
    out.barsMSec.push_back(ms);
  }
  return out;
}

}  // namespace

// The pcm member stays empty when the constructor refuses the options or the piece, and the
// methods below test it for that.
struct Stream::State {
  std::shared_ptr<const Piece> piece;
  std::string error;
  std::optional<PcmStream> pcm;
  bool stems = false;
  // Frames of the last chunk already read (all of them: none is waiting).
  std::int64_t used = ChunkFrames;
  std::int64_t position = 0;
  LevelMeter meter;
  std::optional<LoopPoints> loop;
};

std::int64_t ExpectedDataBytes(std::int64_t totalMSec) { return SessionPlan::ExpectedBytes(totalMSec); }

std::array<std::uint8_t, 44> WavFileHeader(std::int64_t frames,
                                           const std::optional<LoopPoints>& loop) {
  static_assert(WavHeader::Bytes == 44);
  // The header only learns whether there is a loop; its place goes into the chunk from
  // WavLoopChunk.
  return WavHeader::ForData(frames * SessionPlan::BytesPerFrame, loop.has_value());
}

std::array<std::uint8_t, 68> WavLoopChunk(const LoopPoints& loop) {
  static_assert(WavHeader::LoopChunkBytes == 68);
  return WavHeader::LoopChunk(loop.start, loop.frames);
}

CompiledPiece::CompiledPiece(const std::string& text, const Includes& includes) {
  SessionOptions options;
  // The description's note lists come from these records, which the compiler keeps only on
  // request.
  options.recordNotes = true;
  options.includes = compilerIncludes(includes);
  Session session(options);
  session.Compile(text);
  // Shared ownership lets the piece outlive this local session, and lets streams hold it after the
  // CompiledPiece is gone.
  piece = session.Shared();
  info = std::make_shared<const PieceInfo>(describe(*piece));
}

std::string CompiledPiece::WarningsJson() const {
  return WarningJson::Text(WarningJson::List(piece->warnings, ""));
}

Stream::Stream(const CompiledPiece& compiled, const RenderOptions& options)
    : state(std::make_unique<State>()) {
  State& s = *state;
  s.piece = compiled.piece;
  for (const auto& [name, list] :
       {std::pair{"solo", &options.solo}, std::pair{"mute", &options.mute}}) {
    // Solo is checked before mute, and the first stray entry ends the setup with the list's name
    // in front of the reason.
    if (const auto stray = TrackMix::Stray(s.piece->MusicTracks(), *list)) {
      s.error = std::string(name) + ": " + *stray;
      return;
    }
  }
  if (const std::string why = PcmStream::Refusal(*s.piece); !why.empty()) {
    s.error = "the piece cannot be rendered: " + why;
    return;
  }
  PcmStreamOptions pcm;
  pcm.maxFrames = options.maxFrames;
  pcm.threads = options.threads;
  pcm.solo = options.solo;
  pcm.mute = options.mute;
  pcm.trackParts = options.stems;
  pcm.passes = options.loops;
  pcm.fadeFrames = options.fadeFrames;
  s.stems = options.stems;
  s.pcm.emplace(s.piece, pcm);
  // The last pass is marked only if it fits whole in the planned frames. A pass from 200 of 50
  // frames needs 250; a render cut at 240 gets no loop points.
  if (const auto last = s.piece->loop.LastPass(options.loops);
      last && last->start + last->frames <= s.pcm->Plan().finalFrames) {
    s.loop = LoopPoints{last->start, last->frames};
  }
}

// Defined here because destroying the unique_ptr needs the complete State.
Stream::~Stream() = default;
// A moved-from stream has a null state, so it may only be destroyed or assigned to.
Stream::Stream(Stream&&) noexcept = default;
Stream& Stream::operator=(Stream&&) noexcept = default;

const std::string& Stream::Error() const { return state->error; }

std::int64_t Stream::TotalFrames() const { return state->pcm ? state->pcm->Plan().finalFrames : 0; }

bool Stream::Truncated() const {
  return state->pcm && !state->pcm->Plan().Complete(state->pcm->Plan().finalFrames);
}

std::int64_t Stream::Position() const { return state->position; }

std::optional<LoopPoints> Stream::MarkedLoop() const { return state->loop; }

// Returns fewer frames than asked only when the render ends, and 0 from then on or after an error.
// With stems, the caller gives one buffer per music track, each with room for the same frames as
// out.
std::int64_t Stream::Read(std::int16_t* out, std::int64_t frames, std::int16_t* const* stems) {
  State& s = *state;
  if (!s.pcm) return 0;
  std::int64_t written = 0;
  while (written < frames) {
    // The end is looked for only once the current chunk is used up, so its remaining frames are
    // still handed out.
    if (s.used == ChunkFrames) {
      if (s.pcm->Ended()) break;
      s.pcm->Next();
      s.used = 0;
    }
    // With 100 frames left in the chunk and 300 wanted, this round copies 100 and the next goes on
    // in a new chunk.
    const std::int64_t n = std::min(frames - written, ChunkFrames - s.used);
    const PcmBlock mix = s.pcm->Mix().Slice(s.used, n);
    std::copy_n(mix.samples, n * kChannels, out + written * kChannels);
    // Only frames handed out are metered, so PeakLine covers what has been read so far.
    s.meter.Block(mix);
    if (s.stems && stems != nullptr) {
      for (std::int64_t t = 1; t <= s.piece->MusicTracks(); ++t) {
        PcmConverter::ToPcm(s.pcm->PartValues(t) + s.used * kChannels, n * kChannels,
                            stems[t - 1] + written * kChannels);
      }
    }
    s.used += n;
    written += n;
  }
  s.position += written;
  return written;
}

std::string Stream::PeakLine() const {
  const MMLTempoMap tempo(state->piece->tracks[0].get());
  return state->meter.Summary(
      [&tempo](std::int64_t frame) { return MusicalTime::At(frame, tempo); });
}

Rendering Render(const CompiledPiece& piece, const RenderOptions& options) {
  Rendering out;
  // Copied before the stream is made, so a refused render still carries its titles, warnings and
  // notes.
  static_cast<PieceInfo&>(out) = piece.Info();
  Stream stream(piece, options);
  out.error = stream.Error();
  if (!out.error.empty()) return out;
  const auto size = static_cast<std::size_t>(stream.TotalFrames() * kChannels);
  out.samples.resize(size);
  std::vector<std::int16_t*> stems;
  if (options.stems) {
    out.stems.assign(static_cast<std::size_t>(out.tracks), std::vector<std::int16_t>(size));
    // The pointers stay valid because no stem is resized after this.
    for (auto& stem : out.stems) stems.push_back(stem.data());
  }
  stream.Read(out.samples.data(), stream.TotalFrames(), stems.empty() ? nullptr : stems.data());
  out.truncated = stream.Truncated();
  // Asked after Read, which is what fills the meter.
  out.peak = stream.PeakLine();
  out.loopPoints = stream.MarkedLoop();
  return out;
}

Rendering Render(const std::string& text, const RenderOptions& options) {
  return Render(CompiledPiece(text, options.includes), options);
}

Rendering Render(const std::string& text, std::int64_t maxFrames) {
  RenderOptions options;
  options.maxFrames = maxFrames;
  return Render(text, options);
}

Rendering Compile(const std::string& text, const Includes& includes) {
  Rendering out;
  static_cast<PieceInfo&>(out) = CompiledPiece(text, includes).Info();
  return out;
}

}  // namespace orvello
