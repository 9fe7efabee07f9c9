// libFuzzer target: arbitrary bytes as an MML piece, compiled and rendered
// for up to its first second by an offline session, as --fast renders it. A
// crash, a sanitizer report, a leak or a slow input is a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "orvello/mml/MML.h"
#include "orvello/session/Session.h"

namespace {

// A buffer of 2 chunks (16384 frames, one slice) instead of the program's
// 32: the same steps, but each track renders 0.4 s a buffer instead of 6 s.
constexpr std::int64_t kBufferFrames = 2 * orvello::SessionPlan::ChunkFrames;
// Rendering costs time in proportion to the tracks: a text of a few hundred
// "@14c;" makes a legitimate piece that takes minutes under the sanitizers.
// Such pieces are compiled but not rendered (many tracks are the hostile-
// input test's subject).
constexpr std::int64_t kMaxRenderedTracks = 16;
// A 256th of the program's bound on the expanded text (16 KiB): a few bytes
// of nested repeats reach either, and at the program's bound one input takes
// seconds and hundreds of megabytes under the sanitizers. Only the first
// second renders, which 16 KiB of text fills; at 64 KiB compiling the
// expanded pieces of the corpus took 100 ms an input.
constexpr std::int64_t kExpandedTextLimit = orvello::MML::MaxExpandedText / 256;
// Whole chunks that cover the first second.
constexpr std::int64_t kChunks = 6;
// Rendering costs time in proportion to tracks times chunks: a piece of many
// tracks renders fewer chunks, down to one buffer (which every
// track fills, pipes and sync included, before the first chunk is out). The
// eight-track FM piece of the corpus took 105 ms an input for the full
// second, 45 ms for one buffer.
constexpr std::int64_t kTrackChunks = 12;
constexpr std::int64_t kMinChunks = kBufferFrames / orvello::SessionPlan::ChunkFrames;
// Two render threads: the side-by-side path and its task graph are tested,
// alike on every machine, and a pool of two threads per input costs little
// where one per core cost more than it saved (many jobs share the cores).
constexpr std::int64_t kThreads = 2;

// Reads every block's first and last sample, so that a block that is not
// all there shows under the sanitizers; stops the render after `chunks`.
class TouchingSink : public orvello::SessionSink {
 public:
  explicit TouchingSink(std::int64_t c) : chunks(c) {}
  bool Block(const orvello::PcmBlock& block) override {
    if (block.samples == nullptr || block.frames != orvello::SessionPlan::ChunkFrames) __builtin_trap();
    volatile std::int16_t touch =
        block.samples[0] + block.samples[block.frames * orvello::SessionPlan::Channels - 1];
    (void)touch;
    return ++seen < chunks;
  }

 private:
  std::int64_t chunks;
  std::int64_t seen = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvello;
  const std::string text(reinterpret_cast<const char*>(data), size);

  SessionOptions options;
  options.maxFrames = kChunks * SessionPlan::ChunkFrames;
  options.bufferFrames = kBufferFrames;
  options.threads = kThreads;
  options.expandedTextLimit = kExpandedTextLimit;
  Session session(options);
  session.Compile(text);
  if (session.Compiled().MusicTracks() + 1 > kMaxRenderedTracks) return 0;
  const std::int64_t music = std::max<std::int64_t>(session.Compiled().MusicTracks(), 1);
  const std::int64_t chunks = std::clamp(kTrackChunks / music, kMinChunks, kChunks);
  TouchingSink sink(chunks);
  const SessionResult result = session.Render(sink);
  // Every piece delivers what its plan promises (the first second, or less
  // for one whose playing time is negative: it records nothing), up to where
  // the sink stopped it.
  const std::int64_t promised =
      std::min(session.Plan().finalFrames, chunks * SessionPlan::ChunkFrames);
  if (result.frames != promised) __builtin_trap();
  return 0;
}
