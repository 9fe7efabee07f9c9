// The engine's process-wide log hook.
#include "orvello/mlog/MLog.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace orvello {

namespace {

// A function-local static is built on first use, so logging works even during static
// initialization.
std::mutex& hookMutex() {
  static std::mutex m;
  return m;
}

MLog::Func& hook() {
  static MLog::Func f;
  return f;
}

}  // namespace

void MLog::SetFunc(Func f) {
  std::lock_guard<std::mutex> lock(hookMutex());
  hook() = std::move(f);
}

void MLog::Print(const std::string& line) {
  Func f;
  {
    // The lock covers only the copy, so a hook that itself calls Print or SetFunc does not
    // deadlock.
    std::lock_guard<std::mutex> lock(hookMutex());
    f = hook();
  }
  if (f) {
    f(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace orvello
