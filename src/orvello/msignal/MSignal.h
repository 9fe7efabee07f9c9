// One buffer's list of timing signals.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvello {

// One buffer's list of timing signals: a quarter-note tick with the delay in
// milliseconds since the previous one. The conductor fills it while the
// buffer is rendered; Reset delivers what was recorded and starts over.
class MSignal {
 public:
  using Function = std::function<void(std::uint64_t tick, std::int64_t eventId)>;

  void SetFunction(Function f);
  void Add(std::int64_t ms, std::uint64_t tick, std::int64_t ev);
  // Ends the list: a negative delay marks its end.
  void Terminate();
  void Reset();

  std::int64_t id = 0;
  std::vector<std::int64_t> msArr;
  std::vector<std::uint64_t> gtArr;
  std::vector<std::int64_t> evArr;
  std::int64_t ptr = 0;
  // The list's own one-shot timer is only ever stopped, never started, so it
  // is not modelled.
  Function function;
  std::int64_t preTime = 0;
};

std::unique_ptr<MSignal> NewMSignal(std::int64_t id);
std::unique_ptr<MSignal> NewMSignalWithMaxEachBuffer(std::int64_t id, std::int64_t max);

}  // namespace orvello
