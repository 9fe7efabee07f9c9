// One timed event of a track and the status codes it stores.
#pragma once

#include <cstdint>

#include "orvello/ichannel/MChannelOperations.h"

namespace orvello {

// What an event does: the track's own statuses, then one per operation of
// the channel table (MChannelOperations.h). The numbers are what events
// store (tests and tools read them) and never change; playback ignores 5
// and any number no status has.
enum class MEventStatus : std::int64_t {
  EOT = 0,
  Nop = 1,
  Tempo = 4,
  Unassigned = 5,
  // A track's loop: where it starts (the marker "!"), and the track's end,
  // where playback goes on from the marker (data0 1: a note is tied over
  // the end, so the loop's first note goes on without a new attack).
  LoopStart = 40,
  LoopEnd = 41,
#define ORVELLO_CHANNEL_OPERATION(status, number, ...) status = number,
  ORVELLO_CHANNEL_OPERATIONS(ORVELLO_CHANNEL_OPERATION)
#undef ORVELLO_CHANNEL_OPERATION
};

// One timed event of a track: what to do (status), two integer operands, and
// the distance in ticks from the previous event of the same list. Events carry
// integers only; the track converts them to samples and cents when they fire.
class MEvent {
 public:
  // The type setters leave delta and tick alone, so an event can be given a new meaning without
  // moving in its list.
  std::int64_t delta = 0;
  MEventStatus status = MEventStatus::Nop;
  // The meaning depends on status: 12050 is 120.5 beats per minute for Tempo, but a plain note
  // number for NoteOn.
  std::int64_t data0 = 0;
  // Second operand; the setters that take a single value store 0 here.
  std::int64_t data1 = 0;
  // SetDelta does not touch this, and NewMEvent takes both values as given without deriving one
  // from the other. Code that changes one has to decide about the other itself.
  std::uint64_t tick = 0;

  // Tempos are kept in hundredths of a beat per minute.
  static constexpr double kTempoScale = 100.0;

  void SetDelta(std::int64_t d) { delta = d; }
  // Replaces status, data0 and data1 together.
  void Set(MEventStatus s, std::int64_t d0 = 0, std::int64_t d1 = 0) {
    status = s;
    data0 = d0;
    data1 = d1;
  }
  // A tempo change, stored as hundredths of a beat per minute, truncated.
  void SetTempo(double tempo);

  std::int64_t Delta() const { return delta; }
  MEventStatus Status() const { return status; }
  double Tempo() const { return static_cast<double>(data0) / kTempoScale; }
  // The form and timbre of a form change (status Form).
  std::int64_t Form() const { return data0; }
  std::int64_t SubForm() const { return data1; }
  // Whether a note is tied over a loop's end (status LoopEnd).
  bool TiedOver() const { return data0 != 0; }
};

// A fresh event: no operation, operands 0, at the given position.
MEvent NewMEvent(std::int64_t delta, std::uint64_t tick);

}  // namespace orvello
