// One monophonic voice.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "orvello/ichannel/IChannel.h"
#include "orvello/menvelope/MEnvelope.h"
#include "orvello/mfilter/MFilter.h"
#include "orvello/mformant/MFormant.h"
#include "orvello/moscillator/MOscillator.h"
#include "orvello/moscmod/IOscMod.h"
#include "orvello/mzerobuffer/MZeroBuffer.h"

namespace orvello {

struct MOscDefinitions;

// What the voices of one render share: the piece's definitions, which their
// oscillators play, the render's random stream, which their FM chips draw
// from, and the pipes and sync sources that tracks share (the renderer
// renders the tracks that share one in track order). Pipes, sync sources and
// the work buffers a voice renders into are one render buffer long, indexed
// by the frame of that buffer.
class MChannelContext {
 public:
  // All zero pages until written: the pipe and the sync source every piece
  // gets cost nothing while no track uses them.
  MChannelContext(const MOscDefinitions& definitions, fmchip::OPM::DrawSource& draws,
                  std::int64_t frames, std::int64_t pipes, std::int64_t syncSources);
  MChannelContext(const MChannelContext&) = delete;
  MChannelContext& operator=(const MChannelContext&) = delete;

  const MOscDefinitions& Definitions() const { return definitions; }
  fmchip::OPM::DrawSource& Draws() const { return draws; }
  std::int64_t Frames() const { return frames; }
  std::int64_t PipeCount() const { return static_cast<std::int64_t>(pipes.size()); }
  double* Pipe(std::int64_t n) { return pipes[static_cast<std::size_t>(n)].data(); }
  std::int64_t SyncSourceCount() const { return static_cast<std::int64_t>(syncSources.size()); }
  bool* SyncSource(std::int64_t n) { return syncSources[static_cast<std::size_t>(n)].data(); }

 private:
  const MOscDefinitions& definitions;
  fmchip::OPM::DrawSource& draws;
  std::int64_t frames;
  std::vector<MZeroBuffer<double>> pipes;
  std::vector<MZeroBuffer<bool>> syncSources;
};

// One monophonic voice: tone and LFO oscillator sets, two envelopes, a filter
// and a formant, and the parameters that shape the sound.
class MChannel : public IChannel {
 public:
  static constexpr std::int64_t levelLength = 128;
  static constexpr std::int64_t levelRows = 3;
  // Samples between updates of the pitch, pulse-width and filter LFOs.
  static constexpr std::int64_t lfoDelta = 245;

  // levelTable[mode][level]; mode 0..2, level 0..127 (both clamped).
  static double Level(std::int64_t mode, std::int64_t level);

  // A voice of the render that context belongs to (which must outlive it).
  // fmStart: the timbres its FM chip starts with, when not the piece's
  // (MOscOPM).
  explicit MChannel(MChannelContext& context, const MOscOPM::Bank* fmStart = nullptr);
  ~MChannel() override;
  MChannel(const MChannel&) = delete;
  MChannel& operator=(const MChannel&) = delete;

  // IChannel: every operation of the table (MChannelOperations.h), and rendering.
#define ORVELLO_CHANNEL_OPERATION(status, number, method, shares, ...) \
  void method(ORVELLO_CHANNEL_PARAMETERS(__VA_ARGS__)) override;
  ORVELLO_CHANNEL_OPERATIONS(ORVELLO_CHANNEL_OPERATION)
#undef ORVELLO_CHANNEL_OPERATION
  void Samples(MLanes& out, double* work, std::int64_t end, std::int64_t start,
               std::int64_t count) override;
  // Renders as above and adds into samples (from frame 0; work too).
  void Samples(double* samples, double* work, std::int64_t end, std::int64_t start,
               std::int64_t count);
  // The same into samples that begin at frame origin (a lane's window), with
  // work holding the frames from origin on too; origin <= start.
  void SamplesFrom(double* samples, std::int64_t origin, double* work, std::int64_t end,
                   std::int64_t start, std::int64_t count);
  // A note number that keeps the glide going (tie) or starts it afresh.
  void SetNoteNoWithTie(std::int64_t noteNo, bool tie);
  void SetVelocity(std::int64_t velocity);

  // Used by the polyphonic channel.
  bool IsPlaying();
  std::int64_t Id() const { return voiceid; }
  std::int64_t NoteNo() const { return noteNo; }
  void NoteOnWithId(std::int64_t noteNo, std::int64_t velocity, std::int64_t id);
  void SetSlaveVoice(bool flag) { slaveVoice = flag; }
  // With output mode 1, zeroes the output pipe over start .. min(start + count, end).
  void ClearOutPipe(std::int64_t end, std::int64_t start, std::int64_t count);

  // Voice state; public so that the owner and tests can read it.
  std::int64_t noteNo = 0;
  std::int64_t detune = 0;
  std::int64_t freqNo = 0;
  MEnvelope envelope1;
  MEnvelope envelope2;
  std::unique_ptr<MOscillator> oscSet1;
  IOscMod* oscMod1 = nullptr;  // current module of oscSet1
  // The LFO set is made when an LFO operation first needs it: a set that was
  // never touched plays exactly like a fresh one, and most voices never use
  // an LFO, so this keeps idle voices small.
  std::unique_ptr<MOscillator> oscSet2;
  IOscMod* oscMod2 = nullptr;  // current module of oscSet2 once the LFO has one
  bool osc2Connect = false;
  double osc2Sign = 0.0;
  MFilter filter;
  std::int64_t filterConnect = 0;
  MFormant formant;
  double expression = 1.0;
  double velocity = 100.0 / 127.0;
  double ampLevel = 100.0 / 127.0;
  double pan = 0.5;
  std::int64_t onCounter = 0;
  std::int64_t lfoDelay = 0;
  double lfoDepth = 0.0;
  std::int64_t lfoEnd = 0;
  std::int64_t lfoTarget = 0;
  double lpfAmt = 0.0;
  double lpfFrq = 0.0;
  double lpfRes = 0.0;
  double pulseWidth = 0.5;
  std::int64_t volMode = 0;
  double inSens = 0.0;
  std::int64_t inPipe = 0;
  std::int64_t outMode = 0;
  std::int64_t outPipe = 0;
  double ringSens = 0.0;
  std::int64_t ringPipe = 0;
  std::int64_t syncMode = 0;
  std::int64_t syncPipe = 0;
  double portDepth = 0.0;
  double portDepthAdd = 0.0;
  std::int64_t portamento = 0;
  double portRate = 0.0;
  std::int64_t lastFreqNo = 4800;
  bool slaveVoice = false;
  std::int64_t voiceid = 0;

 private:
  enum class Source { Plain, SyncIn, SyncOut, Phase };
  enum class Lfo { None, Pitch, Width, Sens };

  // Makes the LFO set on first use.
  void lfoSet();
  bool lfoGateOpen() const {
    return onCounter >= lfoDelay && (lfoEnd == 0 || onCounter < lfoEnd);
  }
  // One portamento update by step; returns the offset before it.
  double glide(double step);
  // The oscillator step, chosen once per call.
  // Below, buffer, the pipes and sync sources are read from frame origin on,
  // and start and stop count from there.
  void oscillatorStep(double* buffer, std::int64_t origin, std::int64_t start, std::int64_t stop);
  template <Source S>
  void chunkedVariant(Lfo lfo, bool porta, double* buffer, std::int64_t origin, std::int64_t start,
                      std::int64_t stop);
  // One step's pitch (glide offset d0, and the LFO value v while its gate is
  // open) and pulse width, as the variant has them.
  template <Lfo L, bool Porta>
  void modulate(MOscPulse* pulse, double d0, bool open, double v);
  template <Source S, Lfo L, bool Porta>
  void samplesChunked(double* buffer, std::int64_t origin, std::int64_t start, std::int64_t stop);
  template <Lfo L, bool Porta>
  void samplesPhase(double* buffer, std::int64_t origin, std::int64_t start, std::int64_t stop);
  template <Source S>
  void renderRange(double* buffer, std::int64_t origin, std::int64_t a, std::int64_t b);
  // Adds frames start .. stop of buffer into frames, which begin at frame
  // start (or into the output pipe).
  void outputStage(double* frames, const double* buffer, std::int64_t origin, std::int64_t start,
                   std::int64_t stop);
  MOscOPM* fmModule();
  bool validPipe(std::int64_t n) const { return n >= 0 && n < context.PipeCount(); }
  bool validSync(std::int64_t n) const { return n >= 0 && n < context.SyncSourceCount(); }

  MChannelContext& context;
};

// A channel with the defaults of a fresh voice.
std::unique_ptr<MChannel> NewMChannel(MChannelContext& context,
                                      const MOscOPM::Bank* fmStart = nullptr);

}  // namespace orvello
