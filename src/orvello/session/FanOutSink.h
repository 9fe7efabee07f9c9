// Several sinks fed by one session (a file, live playback, a meter...).
#pragma once

#include <vector>

#include "orvello/session/SessionSink.h"

namespace orvello {

// Passes every call to each sink in the order they were added. A block
// reaches all of them; the session stops when any asks to.
class FanOutSink : public SessionSink {
 public:
  FanOutSink() = default;
  // Not owned; each must outlive the run.
  void Add(SessionSink& sink);

  void Begin(const SessionPlan& plan) override;
  bool Block(const PcmBlock& block) override;
  void TrackBlock(std::int64_t track, const PcmBlock& block) override;
  void Progress(std::int64_t percent) override;
  void End(const SessionResult& result) override;

 private:
  std::vector<SessionSink*> sinks;
};

}  // namespace orvello
