// The hardware-LFO word: six FM-chip LFO settings packed into one event operand.
#pragma once

#include <cstdint>

namespace orvello {

// The word a track records and a channel's SetHwLfo reads, high to low:
//   bits 27-28 waveform | 19-26 frequency | 12-18 PM depth |
//   bits 5-11 AM depth  | 2-4 PM sensitivity | 0-1 AM sensitivity
class MHwLfoWord {
 public:
  std::int64_t wave = 0;
  std::int64_t freq = 0;
  std::int64_t pmd = 0;
  std::int64_t amd = 0;
  std::int64_t pms = 0;
  std::int64_t ams = 0;

  // Each field is masked to its width before shifting.
  static constexpr std::int64_t Pack(std::int64_t wave, std::int64_t freq, std::int64_t pmd,
                                     std::int64_t amd, std::int64_t pms, std::int64_t ams) {
    return ((wave & kWaveMask) << kWaveShift) | ((freq & kFreqMask) << kFreqShift) |
           ((pmd & kDepthMask) << kPmdShift) | ((amd & kDepthMask) << kAmdShift) |
           ((pms & kPmsMask) << kPmsShift) | ((ams & kAmsMask) << kAmsShift);
  }
  // Bits above the waveform are ignored.
  static constexpr MHwLfoWord Unpack(std::int64_t word) {
    MHwLfoWord w;
    w.wave = (word >> kWaveShift) & kWaveMask;
    w.freq = (word >> kFreqShift) & kFreqMask;
    w.pmd = (word >> kPmdShift) & kDepthMask;
    w.amd = (word >> kAmdShift) & kDepthMask;
    w.pms = (word >> kPmsShift) & kPmsMask;
    w.ams = (word >> kAmsShift) & kAmsMask;
    return w;
  }

  bool operator==(const MHwLfoWord&) const = default;

 private:
  static constexpr int kWaveShift = 27;
  static constexpr std::int64_t kWaveMask = 0x3;
  static constexpr int kFreqShift = 19;
  static constexpr std::int64_t kFreqMask = 0xFF;
  static constexpr int kPmdShift = 12;
  static constexpr int kAmdShift = 5;
  static constexpr std::int64_t kDepthMask = 0x7F;
  static constexpr int kPmsShift = 2;
  static constexpr std::int64_t kPmsMask = 0x7;
  static constexpr int kAmsShift = 0;
  static constexpr std::int64_t kAmsMask = 0x3;
};

}  // namespace orvello
