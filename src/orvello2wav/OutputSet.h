// The files of one render (the mix and the stems) and the progress line, as one session sink.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "orvello/session/SessionSink.h"
#include "orvello2wav/OutputFile.h"

namespace orvello {

// Feeds the mix to its file and each track's part to that track's stem.
// With a span that ends, the render stops once the span is complete and
// the progress counts up to the span's end instead of the piece's. A file
// that fails stops the render.
class OutputSet : public SessionSink {
 public:
  // Neither is owned. spanEnd: the frame the span ends at, if it does.
  OutputSet(OutputFile& mix, SessionSink& progress, std::optional<std::int64_t> spanEnd);

  void AddStem(std::int64_t track, std::unique_ptr<OutputFile> stem);
  // Stems by track (entry 0 and tracks without one empty).
  const std::vector<std::unique_ptr<OutputFile>>& Stems() const { return stems; }

  void Begin(const SessionPlan& plan) override;
  bool Block(const PcmBlock& block) override;
  void TrackBlock(std::int64_t track, const PcmBlock& block) override;
  void Progress(std::int64_t percent) override;
  void End(const SessionResult& result) override;

 private:
  OutputFile& mix;
  SessionSink& progress;
  std::optional<std::int64_t> spanEnd;
  std::vector<std::unique_ptr<OutputFile>> stems;
  std::int64_t fed = 0;
  // Frames fed when the span is complete.
  std::int64_t target = 0;
  std::int64_t lastPercent = -1;
};

}  // namespace orvello
