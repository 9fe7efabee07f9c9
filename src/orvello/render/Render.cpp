// The library's in-memory render: an offline session into a vector.
#include "orvello/render.h"

#include "orvello/session/Session.h"

namespace orvello {

namespace {

static_assert(RenderMaxFrames == SessionPlan::MaxFrames, "the program's own limit");
static_assert(Rendering::SampleRate == SessionPlan::SampleRate);
static_assert(Rendering::Channels == SessionPlan::Channels);

// Collects the blocks.
class VectorSink : public SessionSink {
 public:
  explicit VectorSink(std::vector<std::int16_t>& s) : samples(s) {}

  void Begin(const SessionPlan& plan) override {
    samples.reserve(static_cast<std::size_t>(plan.finalFrames * SessionPlan::Channels));
  }
  bool Block(const PcmBlock& block) override {
    samples.insert(samples.end(), block.samples, block.samples + block.frames * SessionPlan::Channels);
    return true;
  }

 private:
  std::vector<std::int16_t>& samples;
};

}  // namespace

std::int64_t ExpectedDataBytes(std::int64_t totalMSec) { return SessionPlan::ExpectedBytes(totalMSec); }

Rendering Render(const std::string& text, std::int64_t maxFrames) {
  Rendering out;
  SessionOptions options;
  options.maxFrames = maxFrames;
  Session session(options);
  session.Compile(text);
  const Orvello& player = session.Player();
  out.warnings = player.Warnings();
  out.totalMSec = player.TotalMSec();
  out.title = player.MetaTitle();
  out.artist = player.MetaArtist();
  out.comment = player.MetaComment();
  out.coding = player.MetaCoding();
  VectorSink sink(out.samples);
  const SessionResult result = session.Render(sink);
  out.truncated = result.outcome != SessionOutcome::Complete;
  return out;
}

}  // namespace orvello
