// A notification of the compiler and the sequencer.
#include "orvello/mmlevent/MMLEvent.h"

namespace orvello {

MMLEvent NewMMLEvent(const std::string& type) {
  // Progress stays 0 here, so an event with a percentage needs NewMMLEventWithOptions.
  return NewMMLEventWithOptions(type, false, false, 0, 0, 0);
}

// The two flags share a type, as do id and progress, so arguments swapped within either pair still
// compile.
MMLEvent NewMMLEventWithOptions(const std::string& type, bool bubbles, bool cancelable,
                                std::uint64_t globalTick, std::int64_t id,
                                std::int64_t progress) {
  MMLEvent event;
  event.Type = type;
  event.Bubbles = bubbles;
  event.Cancelable = cancelable;
  event.GlobalTick = globalTick;
  event.Id = id;
  event.Progress = progress;
  return event;
}

}  // namespace orvello
