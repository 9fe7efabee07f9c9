// The callback queue both time facilities keep, and how its first entry runs.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "orvello/mtime/MTime.h"

namespace orvello {

// Callbacks by (due time, order of starting): equal times run in the order
// they were started.
template <typename Time>
using MTimerQueue = std::map<std::pair<Time, std::uint64_t>, MTime::Callback>;

// Takes the first callback out of pending and runs it with lock released.
// The callback is destroyed before relocking too: what it holds may be the
// last copy of the facility, whose going takes this lock. Nothing pointing
// into pending survives the call, as its owner may clear it meanwhile.
template <typename Time>
void MRunFirstUnlocked(std::unique_lock<std::mutex>& lock, MTimerQueue<Time>& pending) {
  auto first = pending.begin();
  MTime::Callback callback = std::move(first->second);
  pending.erase(first);
  lock.unlock();
  callback();
  callback = nullptr;
  lock.lock();
}

}  // namespace orvello
