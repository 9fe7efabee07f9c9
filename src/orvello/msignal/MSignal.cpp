// One buffer's list of timing signals.
#include "orvello/msignal/MSignal.h"

namespace orvello {

namespace {
// Keeps the signals in three parallel arrays, with ptr as the next slot to write. Add fills or
// grows them, Terminate writes a negative delay as the end mark, and Reset delivers entries up to
// that mark, then rewinds without freeing the slots.
constexpr std::int64_t kDefaultEntries = 60;
constexpr std::int64_t kEndOfList = -1;
}  // namespace

void MSignal::SetFunction(Function f) { function = std::move(f); }

void MSignal::Add(std::int64_t ms, std::uint64_t tick, std::int64_t ev) {
  const auto needed = static_cast<std::size_t>(ptr + 1);
  if (msArr.size() < needed) {
    msArr.resize(needed, 0);
    gtArr.resize(needed, 0);
    evArr.resize(needed, 0);
  }
  const auto at = static_cast<std::size_t>(ptr);
  msArr[at] = ms;
  gtArr[at] = tick;
  evArr[at] = ev;
  ptr += 1;
}

void MSignal::Terminate() { Add(kEndOfList, 0, 0); }

void MSignal::Reset() {
  if (function) {
    // Terminate must come first: slots past the last entry hold zeros or older signals, which
    // would be delivered too.
    for (std::size_t i = 0; i < msArr.size() && msArr[i] >= 0; ++i) {
      function(gtArr[i], evArr[i]);
    }
  }
  ptr = 0;
  if (msArr.empty()) {
    Add(kEndOfList, 0, 0);
    // Back to slot 0, so the next Add overwrites the mark.
    ptr = 0;
  } else {
    msArr[0] = kEndOfList;
  }
}

std::unique_ptr<MSignal> NewMSignal(std::int64_t id) {
  return NewMSignalWithMaxEachBuffer(id, kDefaultEntries);
}

std::unique_ptr<MSignal> NewMSignalWithMaxEachBuffer(std::int64_t id, std::int64_t max) {
  auto s = std::make_unique<MSignal>();
  s->id = id;
  // At least one slot, for the end mark below.
  const auto n = static_cast<std::size_t>(max > 0 ? max : 1);
  s->msArr.assign(n, 0);
  s->gtArr.assign(n, 0);
  s->evArr.assign(n, 0);
  s->msArr[0] = kEndOfList;
  return s;
}

}  // namespace orvello
