// The operations a track hands its voice, declared once: the table the other sides are made from.
#pragma once

#include <cstdint>

namespace orvello {

// How the player hands on an operand that an event stores (every operand is
// stored as an integer); Type is what the channel takes. Only LfoRate
// changes what the player keeps, and only for later events.
struct MChannelOperand {
  template <typename T>
  struct Kind {
    using Type = T;
  };
  // As stored.
  struct Int : Kind<std::int64_t> {};
  // As stored, as a real number.
  struct Real : Kind<double> {};
  // Semitones stored, cents handed on (the product wraps).
  struct Cents : Kind<std::int64_t> {};
  // Ticks stored, samples at the tempo in force.
  struct Samples : Kind<double> {};
  // The same, truncated to whole samples.
  struct WholeSamples : Kind<std::int64_t> {};
  // An LFO period in ticks stored, its frequency in Hz handed on (0 for a
  // period of 0 ticks); the period is kept for LfoPeriods.
  struct LfoRate : Kind<double> {};
  // Periods of the last LfoRate stored, whole samples handed on.
  struct LfoPeriods : Kind<std::int64_t> {};
  // A glide rate r stored, (8 - 7.99 r / 128) / r handed on (+inf for 0).
  struct PortRate : Kind<double> {};
};

// What a track that records an operation shares with other tracks: tracks
// that share something render in track order among themselves (MTrackOrder).
enum class MChannelShares {
  Nothing,
  Pipe,        // the pipe its second operand names, read or written
  SyncSource,  // the sync source its second operand names
  // The random draws, where its operands (a form and a timbre) select the
  // FM voice with a timbre whose hardware LFO is the noise.
  ToneTimbre,
  LfoTimbre,  // the same for an LFO's form (+-(form + 1)) and timbre
  HwLfo,      // the random draws, where its hardware LFO word selects the noise
};

// The table: X(status, number, method, shares, operands...) for each
// operation. status names the MEventStatus an event of the operation stores
// and number is that status's stored number: stored numbers never change,
// and 0, 1, 4, 5, 40 and 41 are the track's own (its end, no operation, the
// tempo, unassigned, a loop's marker and end). method is the member of IChannel the event calls, shares what
// a track that records it shares (MChannelShares), and the operands are up
// to two (kind, name) pairs, the event's data0 then data1, each handed on as
// its MChannelOperand kind says. An event may store an operand more than its
// operation takes (a note-off its velocity). A number used twice does not
// compile (the player's switch has a case for each).
#define ORVELLO_CHANNEL_OPERATIONS(X)                                            \
  X(NoteOn, 2, NoteOn, Nothing, (Int, noteNo), (Int, velocity))                  \
  X(NoteOff, 3, NoteOff, Nothing, (Int, noteNo))                                 \
  X(Note, 6, SetNoteNo, Nothing, (Int, noteNo))                                  \
  X(Form, 7, SetForm, ToneTimbre, (Int, form), (Int, subForm))                   \
  X(Envelope1Atk, 8, SetEnvelope1Atk, Nothing, (Int, attack))                    \
  X(Envelope1Point, 9, SetEnvelope1Point, Nothing, (Int, time), (Int, level))    \
  X(Envelope1Rel, 10, SetEnvelope1Rel, Nothing, (Int, release))                  \
  X(NoiseFreq, 11, SetNoiseFreq, Nothing, (Real, freq))                          \
  X(PWM, 12, SetPWM, Nothing, (Int, width))                                      \
  X(Pan, 13, SetPan, Nothing, (Int, pan))                                        \
  X(Formant, 14, SetFormant, Nothing, (Int, vowel))                              \
  X(Detune, 15, SetDetune, Nothing, (Int, detune))                               \
  X(LFOFMSF, 16, SetLFOFMSF, LfoTimbre, (Int, form), (Int, subForm))             \
  X(LFODPWD, 17, SetLFODPWD, Nothing, (Int, depth), (LfoRate, freq))             \
  X(LFODLTM, 18, SetLFODLTM, Nothing, (WholeSamples, delay), (LfoPeriods, time)) \
  X(LFOTarget, 19, SetLFOTarget, Nothing, (Int, target))                         \
  X(LPFSWTAMT, 20, SetLpfSwtAmt, Nothing, (Int, swt), (Int, amt))                \
  X(LPFFRQRES, 21, SetLpfFrqRes, Nothing, (Int, frq), (Int, res))                \
  X(Close, 22, Close, Nothing)                                                   \
  X(VolMode, 23, SetVolMode, Nothing, (Int, mode))                               \
  X(Envelope2Atk, 24, SetEnvelope2Atk, Nothing, (Int, attack))                   \
  X(Envelope2Point, 25, SetEnvelope2Point, Nothing, (Int, time), (Int, level))   \
  X(Envelope2Rel, 26, SetEnvelope2Rel, Nothing, (Int, release))                  \
  X(Input, 27, SetInput, Pipe, (Int, sens), (Int, pipe))                         \
  X(Output, 28, SetOutput, Pipe, (Int, mode), (Int, pipe))                       \
  X(Expression, 29, SetExpression, Nothing, (Int, expression))                   \
  X(Ring, 30, SetRing, Pipe, (Int, sens), (Int, pipe))                           \
  X(Sync, 31, SetSync, SyncSource, (Int, mode), (Int, source))                   \
  X(Portamento, 32, SetPortamento, Nothing, (Cents, depth), (Samples, len))      \
  X(MidiPort, 33, SetMidiPort, Nothing, (Int, mode))                             \
  X(MidiPortRate, 34, SetMidiPortRate, Nothing, (PortRate, rate))                \
  X(PortBase, 35, SetPortBase, Nothing, (Cents, base))                           \
  X(Poly, 36, SetVoiceLimit, Nothing, (Int, voices))                             \
  X(SoundOff, 37, SetSoundOff, Nothing)                                          \
  X(ResetAll, 38, Reset, Nothing)                                                \
  X(HwLfo, 39, SetHwLfo, HwLfo, (Int, word))

// F(slot, kind, name) for each operand of a row, slot 0 for data0 and 1 for
// data1, separated by commas: the pieces of a parameter or argument list.
#define ORVELLO_CHANNEL_EACH(F, ...) __VA_OPT__(ORVELLO_CHANNEL_EACH_0(F, __VA_ARGS__))
#define ORVELLO_CHANNEL_EACH_0(F, first, ...)               \
  ORVELLO_CHANNEL_APPLY(F, 0, ORVELLO_CHANNEL_UNPACK first) \
  __VA_OPT__(, ORVELLO_CHANNEL_EACH_1(F, __VA_ARGS__))
#define ORVELLO_CHANNEL_EACH_1(F, second) ORVELLO_CHANNEL_APPLY(F, 1, ORVELLO_CHANNEL_UNPACK second)
#define ORVELLO_CHANNEL_APPLY(F, ...) F(__VA_ARGS__)
#define ORVELLO_CHANNEL_UNPACK(kind, name) kind, name

// A row's parameter list, as the channel takes the operands, and its
// operands' names.
#define ORVELLO_CHANNEL_PARAMETER(slot, kind, name) MChannelOperand::kind::Type name
#define ORVELLO_CHANNEL_PARAMETERS(...) ORVELLO_CHANNEL_EACH(ORVELLO_CHANNEL_PARAMETER, __VA_ARGS__)
#define ORVELLO_CHANNEL_NAME(slot, kind, name) name
#define ORVELLO_CHANNEL_NAMES(...) ORVELLO_CHANNEL_EACH(ORVELLO_CHANNEL_NAME, __VA_ARGS__)

}  // namespace orvello
