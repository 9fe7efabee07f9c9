// Plays a render on a sound output in real time.
#include "orvello/playback/Playback.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace orvello {

Playback::Playback(std::unique_ptr<AudioOutput> out, std::int64_t start)
    : output(std::move(out)), startFrame(std::max<std::int64_t>(start, 0)) {}

bool Playback::stop() {
  // Where the listener was: what the device still holds is dropped next.
  heardAtStop = HeardFrame();
  stopped = true;
  return false;
}

bool Playback::fail(const std::string& what, const std::string& why) {
  if (failure.empty()) failure = what + " on the " + output->Name() + ": " + why;
  stopped = true;
  return false;
}

bool Playback::Play(const std::int16_t* samples, std::int64_t frames) {
  if (stopped) return false;
  const std::int64_t skipped = std::clamp<std::int64_t>(startFrame - renderedFrames, 0, frames);
  renderedFrames += frames;
  samples += skipped * AudioOutput::Channels;
  frames -= skipped;
  while (frames > 0) {
    if (stopRequested && stopRequested()) return stop();
    const std::int64_t n = std::min(frames, PieceFrames);
    const std::string error = output->Write(samples, n);
    if (!error.empty()) return fail("playing", error);
    writtenFrames += n;
    samples += n * AudioOutput::Channels;
    frames -= n;
    if (onProgress) onProgress(HeardFrame());
  }
  return true;
}

bool Playback::Finish() {
  if (stopped) return false;
  // The device's drain cannot be interrupted: wait out the queued sound here,
  // where a stop request is still seen, and drain what little is left. A
  // device that never reports an empty queue is waited for twice its buffer.
  using Clock = std::chrono::steady_clock;
  const auto giveUp = Clock::now() + std::chrono::milliseconds(2 * AudioOutput::BufferMs);
  while (output->PendingFrames() > 0 && Clock::now() < giveUp) {
    if (stopRequested && stopRequested()) return stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(DrainPollMs));
    if (onProgress) onProgress(HeardFrame());
  }
  const std::string error = output->Drain();
  if (!error.empty()) return fail("draining", error);
  drained = true;
  if (onProgress) onProgress(HeardFrame());
  return true;
}

void Playback::Abort() {
  stopped = true;
  output->Drop();
}

std::int64_t Playback::HeardFrame() {
  if (heardAtStop) return *heardAtStop;
  if (drained) return startFrame + writtenFrames;
  const std::int64_t pending = std::min(output->PendingFrames(), writtenFrames);
  return startFrame + writtenFrames - pending;
}

}  // namespace orvello
