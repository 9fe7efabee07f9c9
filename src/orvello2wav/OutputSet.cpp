// Feeding the files of one render.
#include "orvello2wav/OutputSet.h"

#include <algorithm>

namespace orvello {

// Passes each event of the session on to the progress line, the mix and the stems, which are found
// by track number. The mix alone decides when to stop: Block returns false once its span is
// complete, and End then counts that stop as success.
OutputSet::OutputSet(OutputFile& m, SessionSink& p, std::optional<std::int64_t> end)
    : mix(m), progress(p), spanEnd(end) {}

void OutputSet::AddStem(std::int64_t track, std::unique_ptr<OutputFile> stem) {
  const auto t = static_cast<std::size_t>(track);
  // Tracks skipped over get null entries, so each loop over stems tests for null.
  if (stems.size() <= t) stems.resize(t + 1);
  stems[t] = std::move(stem);
}

void OutputSet::Begin(const SessionPlan& plan) {
  // A piece shorter than the span lowers the target, so the percentage is measured against frames
  // that can arrive.
  if (spanEnd) target = std::min(*spanEnd, plan.finalFrames);
  progress.Begin(plan);
  mix.Begin(plan);
  for (const auto& s : stems) {
    if (s) s->Begin(plan);
  }
}

bool OutputSet::Block(const PcmBlock& block) {
  if (spanEnd && target > 0) {
    const std::int64_t percent = std::min<std::int64_t>(fed * 100 / target, 100);
    if (percent != lastPercent) progress.Progress(percent);
    lastPercent = percent;
  }
  fed += block.frames;
  progress.Block(block);
  mix.Feed(block);
  // A lost output ends the render: the files are finished as they stand.
  const bool lost = mix.Failed() || std::any_of(stems.begin(), stems.end(), [](const auto& s) {
                      return s && s->Failed();
                    });
  return !mix.Complete() && !lost;
}

void OutputSet::TrackBlock(std::int64_t track, const PcmBlock& block) {
  const auto t = static_cast<std::size_t>(track);
  if (t < stems.size() && stems[t]) stems[t]->Feed(block);
}

void OutputSet::Progress(std::int64_t percent) {
  // With a span end, Block reports its own percentages, and the session's would mix a second scale
  // into the line.
  if (!spanEnd) progress.Progress(percent);
}

void OutputSet::End(const SessionResult& result) {
  SessionResult r = result;
  // The span's end reached is the whole of what was asked for.
  if (r.outcome == SessionOutcome::Stopped && mix.Complete()) r.outcome = SessionOutcome::Complete;
  progress.End(r);
  mix.End(r);
  // The cap is reported once, for the mix.
  if (r.outcome == SessionOutcome::Capped) r.outcome = SessionOutcome::Complete;
  for (const auto& s : stems) {
    if (s) s->End(r);
  }
}

}  // namespace orvello
