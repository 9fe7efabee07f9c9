// The library's in-memory render: an offline session into a vector.
#include "orvello/render.h"

#include "orvello/session/Session.h"
#include "orvello/session/TrackMix.h"

namespace orvello {

namespace {

static_assert(RenderMaxFrames == SessionPlan::MaxFrames, "the program's own limit");
static_assert(Rendering::SampleRate == SessionPlan::SampleRate);
static_assert(Rendering::Channels == SessionPlan::Channels);

void Append(std::vector<std::int16_t>& to, const PcmBlock& block) {
  to.insert(to.end(), block.samples, block.samples + block.frames * SessionPlan::Channels);
}

// Collects the blocks, and the tracks' parts when they come.
class VectorSink : public SessionSink {
 public:
  explicit VectorSink(Rendering& r) : out(r) {}

  void Begin(const SessionPlan& plan) override {
    const auto size = static_cast<std::size_t>(plan.finalFrames * SessionPlan::Channels);
    out.samples.reserve(size);
    for (auto& stem : out.stems) stem.reserve(size);
  }
  bool Block(const PcmBlock& block) override {
    Append(out.samples, block);
    return true;
  }
  void TrackBlock(std::int64_t track, const PcmBlock& block) override {
    if (track >= 1 && track <= static_cast<std::int64_t>(out.stems.size())) {
      Append(out.stems[static_cast<std::size_t>(track - 1)], block);
    }
  }

 private:
  Rendering& out;
};

// The compiler's view of the embedder's included files.
MMLIncludes compilerIncludes(const Includes& includes) {
  MMLIncludes out;
  out.inputIdentity = includes.identity;
  if (!includes.read) return out;
  out.read = [read = includes.read](const std::string& path, const std::string& from) {
    IncludedFile f = read(path, from);
    MMLIncludedFile m;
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

// What the compiled piece says about itself.
void describe(const Piece& piece, Rendering& out) {
  out.warnings = piece.warningText;
  out.totalMSec = piece.totalMSec;
  out.title = piece.title;
  out.artist = piece.artist;
  out.comment = piece.comment;
  out.coding = piece.coding;
  out.tracks = piece.MusicTracks();
  for (const MWarning::Record& r : piece.warnings) {
    WarningRecord w{r.index,
                    r.detail,
                    r.line,
                    r.column,
                    r.track,
                    r.macro,
                    r.callLine,
                    r.callColumn,
                    MWarning::Text(r, MWarning::Lang::Japanese),
                    MWarning::Text(r, MWarning::Lang::English),
                    r.file,
                    r.callFile,
                    {}};
    for (const MWarning::Site& site : r.includedFrom) {
      w.includedFrom.push_back({site.file, site.line, site.column});
    }
    out.warningRecords.push_back(std::move(w));
  }
  out.moreWarnings = piece.warningsNotStored;
  out.notes.resize(static_cast<std::size_t>(out.tracks));
  for (std::size_t t = 1; t < piece.notes.size() && t <= out.notes.size(); ++t) {
    for (const NoteSpan& n : piece.notes[t]) {
      out.notes[t - 1].push_back(Note{n.track, n.startTick, n.lengthTicks, n.startMSec,
                                      n.lengthMSec, n.pitch, n.line, n.column, n.endLine,
                                      n.endColumn, n.file});
    }
  }
}

}  // namespace

std::int64_t ExpectedDataBytes(std::int64_t totalMSec) { return SessionPlan::ExpectedBytes(totalMSec); }

Rendering Render(const std::string& text, const RenderOptions& render) {
  Rendering out;
  SessionOptions options;
  options.maxFrames = render.maxFrames;
  options.solo = render.solo;
  options.mute = render.mute;
  options.trackParts = render.stems;
  options.recordNotes = true;
  options.threads = render.threads;
  options.includes = compilerIncludes(render.includes);
  Session session(options);
  session.Compile(text);
  describe(session.Compiled(), out);
  for (const auto* list : {&render.solo, &render.mute}) {
    if (const auto stray = TrackMix::Stray(out.tracks, *list)) {
      out.error = "track " + std::to_string(*stray) +
                  " is not a music track of the piece (it has " + std::to_string(out.tracks) + ")";
      return out;
    }
  }
  if (const std::string why = session.Refusal(); !why.empty()) {
    out.error = "the piece cannot be rendered: " + why;
    return out;
  }
  if (render.stems) out.stems.resize(static_cast<std::size_t>(out.tracks));
  VectorSink sink(out);
  const SessionResult result = session.Render(sink);
  out.truncated = result.outcome != SessionOutcome::Complete;
  return out;
}

Rendering Compile(const std::string& text, const Includes& includes) {
  Rendering out;
  SessionOptions options;
  options.recordNotes = true;
  options.includes = compilerIncludes(includes);
  Session session(options);
  session.Compile(text);
  describe(session.Compiled(), out);
  return out;
}

Rendering Render(const std::string& text, std::int64_t maxFrames) {
  RenderOptions options;
  options.maxFrames = maxFrames;
  return Render(text, options);
}

}  // namespace orvello
