// The polling loop that drives the sequencer and turns its chunks into PCM blocks.
#include "orvello/session/Session.h"

#include "orvello/mlog/MLog.h"
#include "orvello/mrandom/MRandom.h"
#include "orvello/session/PcmConverter.h"
#include "orvello/session/TrackMix.h"

namespace orvello {

namespace {
// Runs a compiled piece and delivers it to a sink as 16-bit blocks. The constructor sets up the
// player on virtual or real time, and Compile must come before Render, whose plan rests on the
// playing time. Render installs callbacks that convert each chunk and pass it on, then polls the
// player until one of them, or the loop itself, calls finish. Callbacks and loop share the
// finished flag, the chunk count and the result.
constexpr std::int64_t kChunkSamples = SessionPlan::ChunkFrames * SessionPlan::Channels;
}  // namespace

Session::Session(SessionOptions o)
    : options(std::move(o)),
      time(options.mode == SessionMode::Offline ? clock.Facility() : NewRealMTime()),
      pcm(static_cast<std::size_t>(kChunkSamples)) {
  if (options.log) MLog::SetFunc(options.log);
  // Run-time random draws (the FM noise LFO) restart where a fresh process
  // starts them, so that every session on a piece gives the same samples.
  MRandom::Reset();
  player = NewOrvelloWithSequencer(
      options.sequencerMultiple > 0 ? options.sequencerMultiple : MML::DefaultSequencerMultiple, time);
  // The limit and the note switch act on compiling, so they are set here, before Compile can be
  // called.
  if (options.expandedTextLimit > 0) player->mml->expandedTextLimit = options.expandedTextLimit;
  player->mml->recordNotes = options.recordNotes;
  player->SetThreads(options.threads);
}

Session::~Session() {
  // The player goes first, so that anything it logs while shutting down still reaches the
  // session's log function.
  player.reset();
  if (options.log) MLog::SetFunc(nullptr);
}

void Session::Compile(const std::string& text) { player->Compile(text); }

SessionPlan Session::Plan() const { return SessionPlan::For(player->TotalMSec(), options.maxFrames); }

SessionResult Session::Render(SessionSink& sink) {
  const SessionPlan plan = Plan();
  const std::int64_t stallMs =
      options.stallMs >= 0 ? options.stallMs
                           : (options.mode == SessionMode::Offline ? OfflineStallMs : 0);
  SessionResult result;
  bool finished = false;
  std::int64_t chunks = 0;
  // No percentage equals -1, so the first chunk reports progress even at 0.
  std::int64_t lastPercent = -1;
  const auto finish = [&](SessionOutcome outcome) {
    // Set before Stop, so that a chunk handed over while the player stops is ignored.
    finished = true;
    result.outcome = outcome;
    player->Stop();
  };

  sink.Begin(plan);
  player->SetWaveRecorder([&](double* samples, std::int64_t index) {
    if (finished) return;
    // Tested when the next chunk arrives: if three chunks fulfil the plan, the fourth ends the run
    // and is dropped. Coming before the cap test, it makes a piece that exactly fills the cap
    // Complete, not Capped.
    if (plan.Complete(result.frames)) {
      finish(SessionOutcome::Complete);
      return;
    }
    if (chunks >= plan.maxChunks) {
      finish(SessionOutcome::Capped);
      return;
    }
    if (const std::int64_t percent = plan.Percent(result.frames); percent != lastPercent) {
      sink.Progress(percent);
      lastPercent = percent;
    }
    const std::int64_t clipped = PcmConverter::ToPcm(samples + index, kChunkSamples, pcm.data());
    // Slot 0 is unused, as tracks count from 1. Without track parts the vector is empty and the
    // loop does nothing.
    for (std::size_t t = 1; t < trackPcm.size(); ++t) {
      sink.TrackBlock(static_cast<std::int64_t>(t),
                      PcmBlock{trackPcm[t].data(), SessionPlan::ChunkFrames, trackClipped[t]});
    }
    ++chunks;
    // Counted before the sink answers, so a block that makes the sink stop is still part of the
    // result's frames.
    result.frames += SessionPlan::ChunkFrames;
    if (!sink.Block(PcmBlock{pcm.data(), SessionPlan::ChunkFrames, clipped, samples + index})) {
      finish(SessionOutcome::Stopped);
    }
  });
  if (!options.solo.empty() || !options.mute.empty()) {
    player->SetMixed(TrackMix::Mixed(player->MusicTracks(), options.solo, options.mute));
  }
  if (options.trackParts) {
    const auto tracks = static_cast<std::size_t>(player->MusicTracks()) + 1;
    trackPcm.assign(tracks, std::vector<std::int16_t>(static_cast<std::size_t>(kChunkSamples)));
    trackClipped.assign(tracks, 0);
    // The sequencer hands each track's part out just before the mix of the
    // same chunk: converted here, passed on with the mix above.
    player->SetTrackRecorder([this](std::int64_t track, const double* samples, std::int64_t index) {
      const auto t = static_cast<std::size_t>(track);
      if (t >= trackPcm.size()) return;
      trackClipped[t] = PcmConverter::ToPcm(samples + index, kChunkSamples, trackPcm[t].data());
    });
  }
  // Started only after the recorders and the mix are set, so that they apply from the first chunk.
  player->Start();

  std::int64_t quiet = 0;
  while (!finished) {
    if (options.interrupted && options.interrupted()) {
      finish(SessionOutcome::Interrupted);
      break;
    }
    const std::int64_t before = chunks;
    std::int64_t slept = IdleMs;
    if (Orvello::OutputActive()) {
      player->SampleData();
      // A callback may have finished the run inside SampleData; leaving here skips a needless
      // sleep and the stall test.
      if (finished) break;
      slept = PollMs;
    }
    // Sleeps on the session's own time, so off line the stall limit counts virtual milliseconds.
    time.Sleep(slept);
    // Any chunk resets the count. With the 60000 ms limit and idle steps of 64 ms, 937 steps make
    // 59968 and the 938th, at 60032, ends the run as Stalled.
    quiet = chunks == before ? quiet + slept : 0;
    if (stallMs > 0 && quiet > stallMs) finish(SessionOutcome::Stalled);
  }
  // The wave recorder refers to this call's local variables, so it must be removed before Render
  // returns.
  player->SetWaveRecorder(nullptr);
  if (options.trackParts) player->SetTrackRecorder(nullptr);
  sink.End(result);
  return result;
}

}  // namespace orvello
