// A sink that measures the peak level of each channel and counts clipped samples.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "orvello/session/SessionSink.h"

namespace orvello {

class LevelMeter : public SessionSink {
 public:
  bool Block(const PcmBlock& block) override;

  // The largest magnitude of a channel's samples (0 left, 1 right), 0 .. 32768.
  std::int64_t Peak(int channel) const { return peak[static_cast<std::size_t>(channel)]; }
  std::int64_t Clipped() const { return clipped; }
  // The frame, counted from the first one measured, that holds the first
  // clipped sample; nothing when none clipped, or when the blocks did not
  // keep the values they were converted from.
  std::optional<std::int64_t> FirstClippedFrame() const { return firstClipped; }
  // A peak in dB below full scale (32767), one decimal: "-4.6", "0.0";
  // "-inf" for digital silence. The negative full-scale value shows as 0.0.
  static std::string Dbfs(std::int64_t peak);
  // "peak -0.1 dBFS left, -4.6 dBFS right", then ", 88012 samples clipped"
  // where any were, and ", the first at " and what placeOf says of the
  // first clipped frame where it is known and placeOf is given.
  std::string Summary(const std::function<std::string(std::int64_t frame)>& placeOf = {}) const;

 private:
  std::array<std::int64_t, SessionPlan::Channels> peak{};
  std::int64_t clipped = 0;
  std::int64_t frames = 0;
  std::optional<std::int64_t> firstClipped;
};

}  // namespace orvello
