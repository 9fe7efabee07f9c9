// Rendering a piece: its buffers, the tracks' slices on the calling thread or on the pool, and the mix.
#include "orvello/renderer/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "orvello/mpolychannel/MPolyChannel.h"
#include "orvello/msequencer/MTrackCost.h"

namespace orvello {

namespace {
constexpr std::int64_t kMixBlock = 4096;  // samples
// Lanes for tracks rendered side by side: up to this much memory (the
// voices of a chord sounding at once add lanes).
constexpr std::uint64_t kLaneBudgetBytes = std::uint64_t{1} << 30;
// Lanes and parts that solo, mute and stems need side by side (two slices
// of lanes and two buffers of parts for every track): beyond this much, the
// tracks render one after another a slice at a time, with one slice of
// lanes for them all and one slice of each part.
constexpr std::uint64_t kOwnLaneBudgetBytes = std::uint64_t{256} << 20;
// Slices a free track may render ahead of the mix: its sets of lanes. Two
// (one rendered while the mix takes the other) render the bench's eight FM
// tracks as fast as four did, in 42 MB where four took 50 MB.
constexpr std::int64_t kRingSlices = 2;
// Beside the others a track takes about this much longer (shared caches,
// its lanes and their mix), and the pool about this long to start (threads,
// the first touch of their buffers and of the lanes).
constexpr double kSideBySideSlowdown = 1.2;
constexpr double kPoolStartMs = 15.0;
// The longest single wait for the pool before a task's failure is looked for.
constexpr std::chrono::milliseconds kWait{50};
}  // namespace

Renderer::Renderer(std::shared_ptr<const Piece> p, const Options& o)
    : piece(std::move(p)),
      options(o),
      bufferFrames(std::max<std::int64_t>(o.bufferFrames / kChunkFrames, 1) * kChunkFrames),
      context(piece->definitions, draws, bufferFrames, piece->pipes, piece->syncSources) {
  MOscillator::Boot();
  MEnvelope::Boot();
  const std::size_t n = piece->tracks.size();
  players.resize(n);
  for (std::size_t t = 1; t < n; ++t) {
    const std::int64_t voices = piece->voices[t];
    std::unique_ptr<IChannel> channel;
    if (voices > 0) {
      channel = NewMPolyChannel(context, voices);
    } else {
      channel = NewMChannel(context, t < piece->madeBeforeDefinitions ? &MOscOPM::Bank::BuiltIn()
                                                                      : nullptr);
    }
    std::optional<MTrackPlayer::Loop> loop;
    if (piece->loop.Looping(t)) {
      loop = MTrackPlayer::Loop{&piece->loop.plan,
                                static_cast<std::size_t>(piece->loop.markers[t]),
                                piece->loop.UntilTick(o.fadeFrames > 0 ? 0 : o.passes)};
    }
    players[t] = std::make_unique<MTrackPlayer>(*piece->tracks[t], std::move(channel), loop);
  }
  if (piece->loop.Loops() && o.passes > 0 && o.fadeFrames > 0) {
    fadeStart = piece->loop.EndFrame(o.passes);
  }
  mixNow.assign(n, false);
  for (std::size_t t = 1; t < n; ++t) mixNow[t] = mixed(t);

  const bool chosen = options.threads <= 0;
  const std::int64_t threads = chosen ? MTaskPool::AvailableCores() : options.threads;
  // Side by side only where the tracks' lanes fit in the memory allowed (or
  // where lanes are needed anyway); otherwise in place, one by one. One
  // worker more than the tracks mixes a slice while they render the next.
  const std::size_t music = n == 0 ? 0 : n - 1;
  const std::int64_t workers =
      std::clamp<std::int64_t>(threads, 1, static_cast<std::int64_t>(music) + 1);
  bool parallel = options.renderAhead ||
                  (music > 1 && workers > 1 && (!chosen || sideBySidePays(workers)));
  tiedTracks.assign(n, false);
  for (std::size_t t = 0; t < piece->order.size() && t < n; ++t) {
    if (!piece->order[t].empty()) tiedTracks[t] = true;
    for (std::size_t before : piece->order[t]) tiedTracks[before] = true;
  }
  if (parallel) {
    makeLanes(true);
    // The parts of two buffers, for stems, come with the lanes.
    const std::uint64_t partBytes = options.trackParts ? 2 * music * bufferBytes() : 0;
    parallel = options.renderAhead ||
               (ownLanes() ? laneBytes() + partBytes <= kOwnLaneBudgetBytes
                           : laneBytes() <= kLaneBudgetBytes);
  }
  if (parallel) {
    pool = std::make_unique<MTaskPool>(workers);
  } else {
    makeLanes(false);
  }
  laned = ownLanes();
  // A voice's scratch holds the slice it renders.
  work.resize(static_cast<std::size_t>(parallel ? workers : 1));
  for (auto& w : work) w = MZeroBuffer<double>(static_cast<std::size_t>(sliceFrames()));
  if (!parallel) {
    const auto sliceSamples = static_cast<std::size_t>(sliceFrames() * 2);
    sliceMix = MZeroBuffer<double>(sliceSamples);
    if (options.trackParts) {
      for (std::size_t t = 0; t < n; ++t) sliceParts.emplace_back(t == 0 ? 0 : sliceSamples);
    }
  } else {
    for (std::size_t s = 0; s < sides.size(); ++s) {
      sides[s] = MZeroBuffer<double>(static_cast<std::size_t>(bufferFrames * 2));
      if (options.trackParts) {
        for (std::size_t t = 0; t < n; ++t) {
          parts[s].emplace_back(static_cast<std::size_t>(t == 0 ? 0 : bufferFrames * 2));
        }
      }
    }
  }
  if (pool) {
    // Task numbers kept per slice: back to the slice before a track's, the
    // last slice of the buffer of a track it follows, the mix a set of
    // lanes waits for (at most a buffer back).
    const auto kept = static_cast<std::size_t>(2 * bufferSlices() + kRingSlices);
    addedSlices.assign(n, 0);
    renderTasks.assign(n, std::vector<Id>(kept, 0));
    mixTasks.assign(kept, 0);
  }
}

Renderer::Renderer(std::shared_ptr<const Piece> p) : Renderer(std::move(p), Options{}) {}

std::int64_t Renderer::Voices(const Piece& piece) {
  std::int64_t voices = 0;
  for (std::size_t t = 1; t < piece.voices.size(); ++t) {
    voices += std::max<std::int64_t>(piece.voices[t], 1);
  }
  return voices;
}

std::int64_t Renderer::TotalMSec(const Piece& piece, const Options& options) {
  if (!piece.loop.Loops()) return piece.totalMSec;
  return piece.loop.TotalMSec(options.passes, options.fadeFrames);
}

void Renderer::fade(double* samples, std::int64_t from, std::int64_t frames) const {
  const std::int64_t length = options.fadeFrames;
  const std::int64_t first = std::max<std::int64_t>(fadeStart - from, 0);
  for (std::int64_t i = first; i < frames; ++i) {
    // Falls in a straight line from 1 at the fade's first frame to 0 at the
    // frame after its last.
    const std::int64_t left = std::max<std::int64_t>(fadeStart + length - (from + i), 0);
    const double gain = static_cast<double>(left) / static_cast<double>(length);
    samples[2 * i] *= gain;
    samples[2 * i + 1] *= gain;
  }
}

Renderer::~Renderer() {
  // The pool's tasks refer to this renderer: they go first.
  pool.reset();
}

bool Renderer::mixed(std::size_t track) const {
  return track >= options.mixed.size() || options.mixed[track];
}

bool Renderer::ownLanes() const {
  if (options.trackParts) return true;
  for (std::size_t t = 1; t < piece->tracks.size(); ++t) {
    if (!mixed(t)) return true;
  }
  return false;
}

std::int64_t Renderer::sliceFrames() const { return std::min(bufferFrames, kSliceFrames); }

std::int64_t Renderer::bufferSlices() const {
  return (bufferFrames + sliceFrames() - 1) / sliceFrames();
}

bool Renderer::sideBySidePays(std::int64_t workers) const {
  double total = 0.0;
  double heaviest = 0.0;
  double ticks = 0.0;
  for (std::size_t t = 1; t < piece->tracks.size(); ++t) {
    const double w = MTrackCost::VoiceTicks(*piece->tracks[t]);
    total += w;
    heaviest = std::max(heaviest, w);
    ticks = std::max(ticks, MTrackCost::Ticks(*piece->tracks[t]));
  }
  if (total <= 0.0 || ticks <= 0.0) return false;
  // Milliseconds of one core per weighted voice-tick, at the piece's mean
  // tempo.
  const double msPerTick = static_cast<double>(piece->totalMSec) / ticks;
  const double cost = msPerTick / 1000.0 * MTrackCost::kPlainVoiceMsPerSecond;
  const double serial = total * cost;
  const double side =
      std::max(heaviest, total / static_cast<double>(workers)) * cost * kSideBySideSlowdown +
      kPoolStartMs;
  return side < serial;
}

void Renderer::makeLanes(bool parallel) {
  lanes.clear();
  const std::int64_t slices = bufferSlices();
  // A tied track renders a whole buffer before the tracks it is tied to go
  // on, so it keeps a whole buffer. One after another, the others add into
  // the slice of the mix in place, or with lanes of their own share one set
  // (shared), each slice of each mixed as soon as it is rendered.
  lanes.resize(piece->tracks.size());
  for (std::size_t t = 1; t < lanes.size(); ++t) {
    const std::int64_t sets = !tied(t) ? (parallel ? std::min(kRingSlices, slices) : 0) : slices;
    for (std::int64_t k = 0; k < sets; ++k) lanes[t].emplace_back(sliceFrames());
  }
}

std::uint64_t Renderer::bufferBytes() const {
  return static_cast<std::uint64_t>(bufferFrames) * 2 * sizeof(double);
}

std::uint64_t Renderer::laneBytes() const {
  std::uint64_t sets = 0;
  for (const auto& track : lanes) sets += track.size();
  return sets * static_cast<std::uint64_t>(sliceFrames()) * 2 * sizeof(double);
}

MLanes& Renderer::lanesAt(std::size_t track, std::int64_t k) {
  auto& sets = lanes[track];
  return sets[static_cast<std::size_t>(k % static_cast<std::int64_t>(sets.size()))];
}

void Renderer::mixRange(std::size_t side, std::int64_t firstSlice, std::int64_t from,
                        std::int64_t to) {
  double* back = sides[side].data();
  auto* sideParts = parts[side].empty() ? nullptr : &parts[side];
  const std::int64_t slice = sliceFrames();
  // In blocks that stay in the cache while every track adds its part; the
  // lanes are zeroed behind the mix, ready for the slice they take next
  // (measured: faster than each track zeroing its lanes before it renders).
  for (std::int64_t a = from; a < to; a += kMixBlock) {
    const std::int64_t b = std::min(a + kMixBlock, to);
    std::fill(back + a, back + b, 0.0);
    for (std::size_t t = 1; t < lanes.size(); ++t) {
      MLanes& own = lanesAt(t, firstSlice + a / 2 / slice);
      if (mixNow[t]) own.AddInto(back + a, a, b);
      if (sideParts != nullptr) own.SumInto((*sideParts)[t].data() + a, a, b);
      own.Zero(a, b);
    }
  }
}

void Renderer::renderSlice(std::int64_t g) {
  const std::int64_t slice = sliceFrames();
  const std::int64_t k = g / bufferSlices();
  double* scratch = work[0].data();
  if (rendered != k) {
    // The tied tracks' whole buffer first, in track order, as on the pool.
    for (std::size_t t = 1; t < players.size(); ++t) {
      if (!tied(t)) continue;
      for (std::int64_t offset = 0; offset < bufferFrames; offset += slice) {
        MLanes& own = lanesAt(t, offset / slice);
        own.Restart(offset);
        players[t]->Render(own, scratch, offset, offset + slice);
      }
    }
    rendered = k;
  }
  const std::int64_t offset = g % bufferSlices() * slice;
  const std::int64_t from = offset * 2;
  const std::int64_t to = std::min(offset + slice, bufferFrames) * 2;
  // The mix adds the tracks in track order, as mixRange does; without lanes
  // of their own, the free tracks' voices add into it in place.
  std::fill(sliceMix.data(), sliceMix.data() + (to - from), 0.0);
  for (std::size_t t = 1; t < players.size(); ++t) {
    if (!tied(t) && !laned) {
      MLanes in = MLanes::Over(sliceMix.data(), offset);
      players[t]->Render(in, scratch, offset, offset + slice);
      continue;
    }
    MLanes& own = tied(t) ? lanesAt(t, offset / slice) : shared;
    if (!tied(t)) {
      own.Restart(offset);
      players[t]->Render(own, scratch, offset, offset + slice);
    }
    if (mixNow[t]) own.AddInto(sliceMix.data(), from, to);
    if (!sliceParts.empty()) own.SumInto(sliceParts[t].data(), from, to);
    own.Zero(from, tied(t) ? to : (offset + slice) * 2);
  }
  renderedSlice = g;
}

void Renderer::openBuffer() {
  const std::size_t n = players.size();
  const std::int64_t slice = sliceFrames();
  const std::int64_t slices = bufferSlices();
  const std::int64_t samples = bufferFrames * 2;
  const std::int64_t first = openedBuffers * slices;  // this buffer's first slice
  const auto side = static_cast<std::size_t>(openedBuffers % 2);
  const std::size_t kept = mixTasks.size();
  const auto renderTask = [&](std::size_t t, std::int64_t k) -> Id& {
    return renderTasks[t][static_cast<std::size_t>(k) % kept];
  };
  const auto mixTask = [&](std::int64_t k) -> Id& {
    return mixTasks[static_cast<std::size_t>(k) % kept];
  };
  const Id previousJoin = joinTask;
  // Slice k of track t, in the slices the calling thread renders (a voice's
  // output depends on where its render calls split).
  const auto addRender = [&](std::size_t t) {
    const std::int64_t k = addedSlices[t]++;
    MTaskPool::Task render;
    MTrackPlayer* player = players[t].get();
    MLanes* own = &lanesAt(t, k);
    const std::int64_t offset = k % slices * slice;
    render.run = [this, player, own, offset, slice](std::size_t worker) {
      own->Restart(offset);
      player->Render(*own, work[worker].data(), offset, offset + slice);
    };
    if (k > 0) {
      // On the thread of the slice before, where the track's state is.
      render.after.push_back(renderTask(t, k - 1));
      render.stay = true;
    }
    // A set of lanes is free once the mix has taken the slice it held.
    const auto sets = static_cast<std::int64_t>(lanes[t].size());
    if (k >= sets) render.after.push_back(mixTask(k - sets));
    if (k % slices == 0 && tied(t)) {
      // A tied track renders its buffer after the tracks it follows have
      // rendered theirs, and after the whole buffer before (where the
      // tracks that follow it had their turn).
      for (std::size_t before : piece->order[t]) {
        render.after.push_back(renderTask(before, k + slices - 1));
      }
      if (openedBuffers > 0) render.after.push_back(previousJoin);
    }
    renderTask(t, k) = pool->Add(std::move(render));
  };
  // The tied tracks first, whole buffers in track order; then slice by
  // slice the other tracks and the mix of the slice, which goes as soon as
  // every track has it, while the slice is still in the cache.
  for (std::size_t t = 1; t < n; ++t) {
    if (!tied(t)) continue;
    while (addedSlices[t] < first + slices) addRender(t);
  }
  MTaskPool::Task join;
  sideMixTasks[side].assign(static_cast<std::size_t>(slices), 0);
  for (std::int64_t s = 0; s < slices; ++s) {
    for (std::size_t t = 1; t < n; ++t) {
      while (addedSlices[t] <= first + s) addRender(t);
    }
    MTaskPool::Task mix;
    const std::int64_t from = s * slice * 2;
    const std::int64_t to = std::min(from + slice * 2, samples);
    mix.run = [this, side, first, from, to](std::size_t) { mixRange(side, first, from, to); };
    for (std::size_t t = 1; t < n; ++t) mix.after.push_back(renderTask(t, first + s));
    mixTask(first + s) = pool->Add(std::move(mix));
    sideMixTasks[side][static_cast<std::size_t>(s)] = mixTask(first + s);
    join.after.push_back(mixTask(first + s));
  }
  join.run = [](std::size_t) {};
  joinTask = pool->Add(std::move(join));
  // The free tracks run on into the next buffer as far as their lanes
  // allow, while this one is mixed and read.
  for (std::size_t t = 1; t < n; ++t) {
    if (tied(t)) continue;
    const auto sets = static_cast<std::int64_t>(lanes[t].size());
    while (addedSlices[t] < first + slices + sets) addRender(t);
  }
  ++openedBuffers;
}

std::int64_t Renderer::ready(std::int64_t at) {
  const std::int64_t k = at / bufferFrames;
  const std::int64_t inBuffer = at % bufferFrames;
  if (!pool) {
    const std::int64_t slice = sliceFrames();
    const std::int64_t g = k * bufferSlices() + inBuffer / slice;
    if (renderedSlice != g) renderSlice(g);
    return std::min((inBuffer / slice + 1) * slice, bufferFrames) - inBuffer;
  }
  // The buffer being read and the one after it are on the pool.
  while (openedBuffers <= k + 1) openBuffer();
  const std::int64_t slice = sliceFrames();
  const std::int64_t s = inBuffer / slice;
  const Id mix = sideMixTasks[static_cast<std::size_t>(k % 2)][static_cast<std::size_t>(s)];
  while (!pool->WaitFor(mix, kWait)) {
  }
  pool->Rethrow();
  return std::min((s + 1) * slice, bufferFrames) - inBuffer;
}

void Renderer::Render(double* mix, std::int64_t frames, double* const* trackParts) {
  const std::size_t music = players.empty() ? 0 : players.size() - 1;
  std::int64_t done = 0;
  while (done < frames) {
    const std::int64_t n = std::min(ready(position), frames - done);
    const std::size_t side = pool ? static_cast<std::size_t>(position / bufferFrames % 2) : 0;
    // The mix and the parts of the buffer on the pool, else of the slice.
    const double* mixFrom = pool ? sides[side].data() : sliceMix.data();
    const std::int64_t from =
        (pool ? position % bufferFrames : position % bufferFrames % sliceFrames()) * 2;
    std::memcpy(mix + done * 2, mixFrom + from, static_cast<std::size_t>(n * 2) * sizeof(double));
    const bool fading = fadeStart >= 0 && position + n > fadeStart;
    const auto& partsFrom = pool ? parts[side] : sliceParts;
    if (trackParts != nullptr && !partsFrom.empty()) {
      for (std::size_t t = 1; t <= music; ++t) {
        if (trackParts[t - 1] == nullptr) continue;
        std::memcpy(trackParts[t - 1] + done * 2, partsFrom[t].data() + from,
                    static_cast<std::size_t>(n * 2) * sizeof(double));
        if (fading) fade(trackParts[t - 1] + done * 2, position, n);
      }
    }
    if (fading) fade(mix + done * 2, position, n);
    position += n;
    done += n;
  }
}

}  // namespace orvello
