// A notification of the compiler and the sequencer.
#pragma once

#include <cstdint>
#include <string>

namespace orvello {

// A notification: "compileComplete", "complete" or "buffering". Every
// notification of this system is sent with Bubbles and Cancelable false and
// GlobalTick and Id 0; only "buffering" carries a Progress percentage.
struct MMLEvent {
  std::string Type;
  bool Bubbles = false;
  bool Cancelable = false;
  std::uint64_t GlobalTick = 0;
  std::int64_t Id = 0;
  std::int64_t Progress = 0;
};

MMLEvent NewMMLEvent(const std::string& type);
MMLEvent NewMMLEventWithOptions(const std::string& type, bool bubbles, bool cancelable,
                                std::uint64_t globalTick, std::int64_t id,
                                std::int64_t progress);

}  // namespace orvello
