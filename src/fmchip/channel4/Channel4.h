// One four-operator channel of the FM chip.
#pragma once

#include <cstdint>
#include <memory>

#include "fmchip/chip/Chip.h"
#include "fmchip/operator/Operator.h"

namespace fmchip {

// One four-operator voice of the chip. Operators are Op[0..3] (operators 1..4);
// Op[0] has self-feedback, Op[3] always reaches the output.
class Channel4 {
 public:
  static constexpr std::int64_t kOperators = 4;
  static constexpr std::int64_t kAlgorithms = 8;
  // Prepare result bits.
  static constexpr std::int64_t kPrepareKeyed = 1;
  static constexpr std::int64_t kPrepareLfo = 2;

  // Per algorithm: in0, out0, in1, out1, in2, out2 (work-buffer slots).
  static const std::int64_t algorithmTable[kAlgorithms][6];
  // Pitch per note code (low 4 bits of the key code).
  static const std::int64_t keyCodeTable[16];
  // floor(65536 x 2^(i / 768)): 64 steps of 1/64 semitone.
  static const std::int64_t* keyFractionTable();

  Channel4();

  void SetChip(Chip* chip);
  void SetType(std::int64_t t);
  void Mute(bool m);
  void Reset();
  void SetFB(std::int64_t fb) { Fb = fb; }
  void SetAlgorithm(std::int64_t algo);
  std::int64_t Algorithm() const { return Algo_; }
  void SetMS(std::int64_t ms);
  // Key code: bits 4-6 block (octave), bits 0-3 note code. Key fraction: 6 bits.
  void SetKCKF(std::int64_t kc, std::int64_t kf);
  // Bit i keys operator i + 1 on (set) or off (clear).
  void KeyControl(std::int64_t key);
  // Prepares the operators; bit 0: an operator is on, bit 1: the LFO is needed.
  std::int64_t Prepare();
  // One output sample without / with LFO, using buf (4 slots) as work buffer.
  std::int64_t Calc(std::int64_t* buf);
  std::int64_t CalcL(std::int64_t* buf);
  std::int64_t Calc() { return Calc(Buf); }
  std::int64_t CalcL() { return CalcL(Buf); }

  std::int64_t Fb = 0;  // feedback shift of operator 1: 31 off, 1 strongest
  std::int64_t Buf[4] = {0, 0, 0, 0};
  const std::int64_t* Pms = nullptr;  // current row of the LFO phase table
  std::int64_t Ix[3] = {0, 0, 0};
  std::int64_t Ox[3] = {0, 0, 0};
  std::int64_t Algo_ = 0;
  Chip* Chip_ = nullptr;
  Operator Op[kOperators];
};

// The per-sample steps, here so that the chip's mixing loop can inline them.
inline std::int64_t Channel4::Calc(std::int64_t* buf) {
  buf[1] = buf[2] = buf[3] = 0;
  buf[0] = Op[0].Out_;  // operator 1 reaches the others one sample late
  Op[0].CalcFB(Fb);
  const std::int64_t o2 = Op[1].Calc(buf[Ix[0]]);
  buf[Ox[0]] += o2;
  const std::int64_t o3 = Op[2].Calc(buf[Ix[1]]);
  buf[Ox[1]] += o3;
  const std::int64_t o4 = Op[3].Calc(buf[Ix[2]]);
  return buf[Ox[2]] + o4;
}

inline std::int64_t Channel4::CalcL(std::int64_t* buf) {
  Chip_->Pmv_ = Pms[Chip_->Pml_];
  buf[1] = buf[2] = buf[3] = 0;
  buf[0] = Op[0].Out_;
  Op[0].CalcFBL(Fb);
  const std::int64_t o2 = Op[1].CalcL(buf[Ix[0]]);
  buf[Ox[0]] += o2;
  const std::int64_t o3 = Op[2].CalcL(buf[Ix[1]]);
  buf[Ox[1]] += o3;
  const std::int64_t o4 = Op[3].CalcL(buf[Ix[2]]);
  return buf[Ox[2]] + o4;
}

std::unique_ptr<Channel4> NewChannel4();

}  // namespace fmchip
