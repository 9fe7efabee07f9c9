// One run of the engine on a piece: the player, its time, the polling loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvello/mtime/MTime.h"
#include "orvello/mtime/MVirtualTime.h"
#include "orvello/orvello/Orvello.h"
#include "orvello/session/SessionPlan.h"
#include "orvello/session/SessionSink.h"

namespace orvello {

enum class SessionMode {
  Offline,  // virtual time, driven on the calling thread: as fast as it goes
  Paced,    // the sequencer's real timers
};

struct SessionOptions {
  SessionMode mode = SessionMode::Offline;
  // Frames delivered at most (rounded down to whole chunks).
  std::int64_t maxFrames = SessionPlan::MaxFrames;
  // Chunks per sequencer buffer; 0 keeps the player's own. Smaller buffers
  // render less ahead (same samples).
  std::int64_t sequencerMultiple = 0;
  // Polling time without a chunk after which the run ends as Stalled; 0
  // never; negative: Session::OfflineStallMs off line, never when paced (a
  // heavy piece may legitimately take long on real timers).
  std::int64_t stallMs = -1;
  // Threads that render the music tracks side by side; 0: the cores
  // available to the process, where the tracks are estimated to render
  // sooner side by side. Same samples for any number.
  std::int64_t threads = 0;
  // Polled on every pass of the loop; true ends the run as Interrupted.
  std::function<bool()> interrupted;
  // Which music tracks the mix holds, by number from 1 (TrackMix): with a
  // solo list only those, never those of the mute list. Tracks left out
  // still render: pipes, sync and the run-time random draws of later tracks
  // depend on them. Numbers past the last track name nothing (callers check
  // them with TrackMix::Stray after Compile).
  std::vector<int> solo;
  std::vector<int> mute;
  // Hand each music track's part of every chunk to the sink (TrackBlock),
  // for stems.
  bool trackParts = false;
  // The compiler's bound on the expanded text; 0 keeps the program's
  // (MML::MaxExpandedText). A fuzz target lowers it.
  std::int64_t expandedTextLimit = 0;
  // Keep the compiler's note records (MML::noteRecords), for a player that
  // shows what sounds.
  bool recordNotes = false;
  // The engine's log lines (limits reached and the like) for as long as the
  // session lasts; empty keeps the engine's default (standard error).
  std::function<void(const std::string&)> log;
};

// Owns the player and its time facility. Compile, look at the result (the
// warnings, the playing time, the tags), then Render once into a sink.
class Session {
 public:
  // The loop's polling periods: while the sequencer delivers, and idle.
  static constexpr std::int64_t PollMs = 2;
  static constexpr std::int64_t IdleMs = 64;
  // A healthy sequencer on virtual time delivers within a few steps.
  static constexpr std::int64_t OfflineStallMs = 60000;

  explicit Session(SessionOptions options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Compiles text: warnings, playing time and tags are known afterwards;
  // nothing is rendered.
  void Compile(const std::string& text);
  const Orvello& Player() const { return *player; }
  // What Render will deliver for the compiled piece.
  SessionPlan Plan() const;
  // Renders the compiled piece into sink until it is complete, capped,
  // stopped by the sink, interrupted or stalled. Once per session.
  SessionResult Render(SessionSink& sink);

 private:
  SessionOptions options;
  MVirtualTime clock;
  MTime time;
  std::unique_ptr<Orvello> player;
  std::vector<std::int16_t> pcm;
  // Per music track (index = track), the part of the chunk being handed out.
  std::vector<std::vector<std::int16_t>> trackPcm;
  std::vector<std::int64_t> trackClipped;
};

}  // namespace orvello
