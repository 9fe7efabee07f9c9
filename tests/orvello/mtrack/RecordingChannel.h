// A test channel that writes down every call it receives.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "orvello/ichannel/IChannel.h"
#include "orvello/ichannel/MLanes.h"

namespace orvello {

// A channel that writes down every call it receives, with the frame reached
// by rendering so far, e.g. "NoteOff 60 @20672". Rendering adds 1.0 to both
// sides of each frame it is asked for, so untouched frames stay 0.
class RecordingChannel : public IChannel {
 public:
  std::vector<std::string> log;
  std::int64_t frame = 0;

  // The calls other than Samples, in order.
  std::vector<std::string> Actions() const {
    std::vector<std::string> out;
    for (const auto& l : log) {
      if (l.rfind("Samples", 0) != 0) out.push_back(l);
    }
    return out;
  }

  // Every operation of the table writes down its name and its operands.
#define ORVELLO_CHANNEL_OPERATION(status, number, method, shares, ...) \
  void method(ORVELLO_CHANNEL_PARAMETERS(__VA_ARGS__)) override {      \
    put(#method __VA_OPT__(, ) ORVELLO_CHANNEL_NAMES(__VA_ARGS__));    \
  }
  ORVELLO_CHANNEL_OPERATIONS(ORVELLO_CHANNEL_OPERATION)
#undef ORVELLO_CHANNEL_OPERATION

  void Samples(MLanes& out, double* /*work*/, std::int64_t end, std::int64_t start,
               std::int64_t count) override {
    double* samples = out.Lane(0);
    log.push_back("Samples " + std::to_string(start) + " " + std::to_string(count) + " " +
                  std::to_string(end));
    const std::int64_t stop = start + count < end ? start + count : end;
    for (std::int64_t f = start; f < stop; ++f) {
      samples[2 * (f - out.Origin())] += 1.0;
      samples[2 * (f - out.Origin()) + 1] += 1.0;
    }
    frame = stop;
  }

 private:
  // "name operand... @frame": integers as they are, reals to 17 digits.
  template <typename... Operands>
  void put(const char* name, Operands... operands) {
    std::string s = name;
    [[maybe_unused]] const auto add = [&s](auto v) {
      if constexpr (std::is_floating_point_v<decltype(v)>) {
        char buf[40];
        std::snprintf(buf, sizeof buf, " %.17g", v);
        s += buf;
      } else {
        s += " " + std::to_string(v);
      }
    };
    (add(operands), ...);
    s += " @" + std::to_string(frame);
    log.push_back(s);
  }
};

}  // namespace orvello
