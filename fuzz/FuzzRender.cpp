// libFuzzer target: arbitrary bytes as an MML piece, compiled and rendered
// for its first second by an offline session, as --fast renders it. A crash,
// a sanitizer report, a leak or a slow input is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "orvello/mml/MML.h"
#include "orvello/session/Session.h"

namespace {

// A buffer of 2 chunks (16384 frames, one slice) instead of the program's
// 32: the same steps, but the sequencer renders ahead 0.4 s per track
// instead of 6 s.
constexpr std::int64_t kMultiple = 2;
// Rendering costs time in proportion to the tracks: a text of a few hundred
// "@14c;" makes a legitimate piece that takes minutes under the sanitizers.
// Such pieces are compiled but not rendered (many tracks are the hostile-
// input test's subject).
constexpr std::int64_t kMaxRenderedTracks = 16;
// A sixty-fourth of the program's bound on the expanded text: a few bytes of
// nested repeats reach either, and at the program's bound one input takes
// seconds and hundreds of megabytes under the sanitizers.
constexpr std::int64_t kExpandedTextLimit = orvello::MML::MaxExpandedText / 64;
// Whole chunks that cover the first second.
constexpr std::int64_t kChunks = 6;
// Virtual time without a chunk after which the sequencer has stalled.
constexpr std::int64_t kStallMs = 10000;

// Reads every block's first and last sample, so that a block that is not
// all there shows under the sanitizers.
class TouchingSink : public orvello::SessionSink {
 public:
  bool Block(const orvello::PcmBlock& block) override {
    if (block.samples == nullptr || block.frames != orvello::SessionPlan::ChunkFrames) __builtin_trap();
    volatile std::int16_t touch =
        block.samples[0] + block.samples[block.frames * orvello::SessionPlan::Channels - 1];
    (void)touch;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvello;
  const std::string text(reinterpret_cast<const char*>(data), size);

  SessionOptions options;
  options.maxFrames = kChunks * SessionPlan::ChunkFrames;
  options.sequencerMultiple = kMultiple;
  options.stallMs = kStallMs;
  options.expandedTextLimit = kExpandedTextLimit;
  // The engine's log lines (limits reached and the like) would flood the
  // fuzzer's output.
  options.log = [](const std::string&) {};
  Session session(options);
  session.Compile(text);
  if (session.Player().TrackCount() > kMaxRenderedTracks) return 0;
  TouchingSink sink;
  const SessionResult result = session.Render(sink);
  // Every piece delivers what its plan promises: the first second, or less
  // for one whose playing time is negative (it records nothing).
  if (result.frames != session.Plan().finalFrames) __builtin_trap();
  return 0;
}
