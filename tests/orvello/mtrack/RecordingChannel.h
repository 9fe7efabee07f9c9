// A test channel that writes down every call it receives.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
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
  std::int64_t voices = 1;

  // The calls other than Samples, in order.
  std::vector<std::string> Actions() const {
    std::vector<std::string> out;
    for (const auto& l : log) {
      if (l.rfind("Samples", 0) != 0) out.push_back(l);
    }
    return out;
  }

  void Close() override { put("Close"); }
  void NoteOff(std::int64_t noteNo) override { put("NoteOff", {noteNo}); }
  void NoteOn(std::int64_t noteNo, std::int64_t velocity) override {
    put("NoteOn", {noteNo, velocity});
  }
  void Reset() override { put("Reset"); }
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
  void SetDetune(std::int64_t v) override { put("SetDetune", {v}); }
  void SetEnvelope1Atk(std::int64_t v) override { put("SetEnvelope1Atk", {v}); }
  void SetEnvelope1Point(std::int64_t t, std::int64_t l) override {
    put("SetEnvelope1Point", {t, l});
  }
  void SetEnvelope1Rel(std::int64_t v) override { put("SetEnvelope1Rel", {v}); }
  void SetEnvelope2Atk(std::int64_t v) override { put("SetEnvelope2Atk", {v}); }
  void SetEnvelope2Point(std::int64_t t, std::int64_t l) override {
    put("SetEnvelope2Point", {t, l});
  }
  void SetEnvelope2Rel(std::int64_t v) override { put("SetEnvelope2Rel", {v}); }
  void SetExpression(std::int64_t v) override { put("SetExpression", {v}); }
  void SetForm(std::int64_t f, std::int64_t s) override { put("SetForm", {f, s}); }
  void SetFormant(std::int64_t v) override { put("SetFormant", {v}); }
  void SetHwLfo(std::int64_t v) override { put("SetHwLfo", {v}); }
  void SetInput(std::int64_t s, std::int64_t p) override { put("SetInput", {s, p}); }
  void SetLFODLTM(std::int64_t d, std::int64_t t) override { put("SetLFODLTM", {d, t}); }
  void SetLFODPWD(std::int64_t d, double f) override { put("SetLFODPWD", {d}, {f}); }
  void SetLFOFMSF(std::int64_t f, std::int64_t s) override { put("SetLFOFMSF", {f, s}); }
  void SetLFOTarget(std::int64_t v) override { put("SetLFOTarget", {v}); }
  void SetLpfFrqRes(std::int64_t f, std::int64_t r) override { put("SetLpfFrqRes", {f, r}); }
  void SetLpfSwtAmt(std::int64_t s, std::int64_t a) override { put("SetLpfSwtAmt", {s, a}); }
  void SetMidiPort(std::int64_t v) override { put("SetMidiPort", {v}); }
  void SetMidiPortRate(double r) override { put("SetMidiPortRate", {}, {r}); }
  void SetNoiseFreq(double f) override { put("SetNoiseFreq", {}, {f}); }
  void SetNoteNo(std::int64_t v) override { put("SetNoteNo", {v}); }
  void SetNoteNoWithTie(std::int64_t v, bool tie) override {
    put("SetNoteNoWithTie", {v, tie ? 1 : 0});
  }
  void SetOutput(std::int64_t m, std::int64_t p) override { put("SetOutput", {m, p}); }
  void SetPWM(std::int64_t v) override { put("SetPWM", {v}); }
  void SetPan(std::int64_t v) override { put("SetPan", {v}); }
  void SetPortBase(std::int64_t v) override { put("SetPortBase", {v}); }
  void SetPortamento(std::int64_t d, double l) override { put("SetPortamento", {d}, {l}); }
  void SetRing(std::int64_t s, std::int64_t p) override { put("SetRing", {s, p}); }
  void SetSoundOff() override { put("SetSoundOff"); }
  void SetSync(std::int64_t m, std::int64_t p) override { put("SetSync", {m, p}); }
  void SetVelocity(std::int64_t v) override { put("SetVelocity", {v}); }
  void SetVoiceLimit(std::int64_t v) override { put("SetVoiceLimit", {v}); }
  void SetVolMode(std::int64_t v) override { put("SetVolMode", {v}); }
  std::int64_t VoiceCount() override { return voices; }

 private:
  void put(const char* name, std::vector<std::int64_t> ints = {},
           std::vector<double> reals = {}) {
    std::string s = name;
    for (auto v : ints) s += " " + std::to_string(v);
    for (auto r : reals) {
      char buf[40];
      std::snprintf(buf, sizeof buf, " %.17g", r);
      s += buf;
    }
    s += " @" + std::to_string(frame);
    log.push_back(s);
  }
};

}  // namespace orvello
