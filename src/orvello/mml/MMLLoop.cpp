// Loop markers: each track's loop as written, the warnings of loops that do not line up, and the piece's loop.
#include <algorithm>
#include <cmath>
#include <limits>

#include "orvello/mevent/MEvent.h"
#include "orvello/mml/MML.h"
#include "orvello/mnumeric/MNumeric.h"
#include "orvello/mnumeric/MUnits.h"
#include "orvello/mtrack/MTrack.h"
#include "orvello/mtrack/MTrackPlayer.h"

namespace orvello {

namespace {

// Loops whose ticks reach past this play once: no piece of music lies so
// far out, and the ticks of later passes must not overflow.
constexpr std::uint64_t kFarthestLoopTick = std::uint64_t{1} << 60;

// The first frame at or after msec; a time past the 64-bit range of frames
// gives its end.
std::int64_t frameAt(double msec) {
  return MNumeric::TruncSat(
      std::ceil(msec * static_cast<double>(MUnits::kSampleRate) / MUnits::kMsPerSecond));
}

}  // namespace

void MML::loopMarker() {
  MTrack& track = *tracks[static_cast<std::size_t>(trackNo)];
  if (static_cast<std::int64_t>(loopMarks.size()) <= trackNo) {
    loopMarks.resize(static_cast<std::size_t>(trackNo) + 1);
  }
  LoopMark& mark = loopMarks[static_cast<std::size_t>(trackNo)];
  syncOrigins();
  // The warning goes where the marker stands that no longer counts: in a
  // repeat, the one written.
  if (mark.set) warning(MWarning::LoopMarkerAgain, "", mark.origin);
  mark.set = true;
  mark.tick = track.globalTick;
  mark.origin = origins.At(commandStart);
  track.Record(MEventStatus::LoopStart);
}

void MML::endTrackLoop() {
  if (static_cast<std::int64_t>(loopMarks.size()) <= trackNo) return;
  LoopMark& mark = loopMarks[static_cast<std::size_t>(trackNo)];
  if (!mark.set || mark.ended) return;
  MTrack& track = *tracks[static_cast<std::size_t>(trackNo)];
  // A chord left open ends with its longest note, so that the loop holds
  // all of it.
  track.RecChordEnd();
  if (track.globalTick <= mark.tick || track.globalTick > kFarthestLoopTick) {
    if (track.globalTick <= mark.tick) warning(MWarning::EmptyLoop, "", mark.origin);
    mark.set = false;
    return;
  }
  mark.ended = true;
  mark.end = track.globalTick;
  // A last note slurred into nothing ("c&" at the end) goes on into the
  // loop's first note.
  track.Record(MEventStatus::LoopEnd, keyoff ? 0 : 1);
}

void MML::checkLoops() {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::size_t startTrack = 0;
  std::size_t longest = 0;
  for (std::size_t t = 1; t < loopMarks.size() && t < tracks.size(); ++t) {
    const LoopMark& m = loopMarks[t];
    if (!m.ended) continue;
    if (startTrack == 0 || m.tick > start) {
      start = m.tick;
      startTrack = t;
    }
    if (longest == 0 || m.end - m.tick > length) {
      length = m.end - m.tick;
      longest = t;
    }
  }
  if (startTrack == 0) return;
  const std::int64_t current = trackNo;
  for (std::size_t t = 1; t < tracks.size(); ++t) {
    trackNo = static_cast<std::int64_t>(t);
    const bool loops = t < loopMarks.size() && loopMarks[t].ended;
    if (loops) {
      const LoopMark& m = loopMarks[t];
      if (length % (m.end - m.tick) != 0) {
        warning(MWarning::LoopsApart, std::to_string(m.end - m.tick), m.origin, 1,
                {std::to_string(longest), std::to_string(length)});
      }
    } else if (tracks[t] && tracks[t]->NumEvents() > 0 && tracks[t]->globalTick > start) {
      trackNo = static_cast<std::int64_t>(startTrack);
      warning(MWarning::TrackPastLoopStart, std::to_string(t), loopMarks[startTrack].origin);
    }
  }
  trackNo = current;
}

PieceLoop MML::makeLoop(const std::vector<std::int64_t>& writtenTicks) const {
  PieceLoop loop;
  std::int64_t start = -1;
  std::int64_t length = 0;
  for (std::size_t t = 1; t < loopMarks.size() && t < tracks.size(); ++t) {
    if (!loopMarks[t].ended) continue;
    start = std::max(start, static_cast<std::int64_t>(loopMarks[t].tick));
    length = std::max(length, static_cast<std::int64_t>(loopMarks[t].end - loopMarks[t].tick));
  }
  if (start < 0) return loop;

  loop.markers.assign(tracks.size(), -1);
  const MMLTempoMap written = TempoMap();
  const auto frameOf = [&](std::int64_t tick) { return frameAt(written.MSecAt(tick)); };
  loop.linedUp = true;
  for (std::size_t t = 1; t < tracks.size(); ++t) {
    const bool loops = t < loopMarks.size() && loopMarks[t].ended;
    if (!loops) {
      const std::int64_t end = writtenTicks[t];
      loop.onceEndFrame = std::max(loop.onceEndFrame, frameOf(end));
      if (end > start) loop.linedUp = false;
      continue;
    }
    const std::vector<MEvent>& events = tracks[t]->events;
    for (std::size_t i = events.size(); i-- > 0;) {
      if (events[i].status == MEventStatus::LoopStart) {
        loop.markers[t] = static_cast<std::int64_t>(i);
        break;
      }
    }
    const auto marker = static_cast<std::int64_t>(loopMarks[t].tick);
    const auto own = static_cast<std::int64_t>(loopMarks[t].end) - marker;
    // How far past a pass's end this track's own pass goes on: a loop
    // that fits the passes ends where its phase there says; one that does
    // not, within one more of its own.
    const bool fits = length % own == 0;
    loop.linedUp = loop.linedUp && fits;
    const std::int64_t over = fits ? (own - (start - marker) % own) % own : own;
    loop.overrunFrames = std::max(loop.overrunFrames, frameOf(start + over) - frameOf(start));
  }

  loop.plan = MLoopPlan::Of(*tracks[0], start, length);
  // The frames of the loop's start and of a pass, as a track plays them: a
  // track holding only the marker and the end, on the piece's tempo map.
  MTrack clock;
  clock.events.push_back(NewMEvent(start, 0));
  clock.events.back().Set(MEventStatus::LoopStart);
  clock.events.push_back(NewMEvent(length, 0));
  clock.events.back().Set(MEventStatus::LoopEnd);
  MTrackPlayer timing(clock, nullptr, MTrackPlayer::Loop{&loop.plan, 0});
  loop.startFrame = std::max<std::int64_t>(timing.WalkToArrival(1), 0);
  loop.passFrames = std::max<std::int64_t>(timing.WalkToArrival(2) - loop.startFrame, 0);
  if (loop.passFrames == 0) {
    // A pass too fast to take a frame plays once.
    return PieceLoop{};
  }
  return loop;
}

}  // namespace orvello
