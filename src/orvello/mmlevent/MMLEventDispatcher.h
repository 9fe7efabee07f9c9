// The listener table of the notifications.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvello/mmlevent/MMLEvent.h"

namespace orvello {

// Listener table: listeners per notification type, called in the order they
// were added, synchronously on the thread that dispatches.
class MMLEventDispatcher {
 public:
  using Listener = std::function<void(const MMLEvent&)>;

  MMLEventDispatcher() = default;
  explicit MMLEventDispatcher(std::string label) : label(std::move(label)) {}

  void AddEventListener(const std::string& type, Listener listener);
  // The listener list is taken when dispatch starts: a listener added while
  // dispatching is first called by the next dispatch.
  void DispatchEvent(const MMLEvent& event);

  std::map<std::string, std::vector<Listener>> listener;
  std::string label;

 private:
  // Listeners are added on the main thread while the sequencer's threads may
  // dispatch; the lock covers only the table, never a listener call.
  std::mutex tableMutex;
};

std::unique_ptr<MMLEventDispatcher> NewMMLEventDispatcher();
std::unique_ptr<MMLEventDispatcher> NewMMLEventDispatcherWithLabel(const std::string& label);

}  // namespace orvello
