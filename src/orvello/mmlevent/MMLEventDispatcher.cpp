// The listener table of the notifications.
#include "orvello/mmlevent/MMLEventDispatcher.h"

namespace orvello {

void MMLEventDispatcher::AddEventListener(const std::string& type, Listener l) {
  std::lock_guard<std::mutex> guard(tableMutex);
  // Duplicates are kept: a listener added twice for a type is called twice per dispatch.
  listener[type].push_back(std::move(l));
}

void MMLEventDispatcher::DispatchEvent(const MMLEvent& event) {
  std::vector<Listener> snapshot;
  {
    std::lock_guard<std::mutex> guard(tableMutex);
    auto found = listener.find(event.Type);
    if (found == listener.end()) return;
    // Copying lets the calls below run unlocked, so a listener may itself call AddEventListener
    // without deadlocking on this non-recursive mutex.
    snapshot = found->second;
  }
  for (auto& l : snapshot) {
    // Calling an empty std::function would throw, so empty entries are skipped.
    if (l) l(event);
  }
}

std::unique_ptr<MMLEventDispatcher> NewMMLEventDispatcher() {
  return NewMMLEventDispatcherWithLabel("");
}

std::unique_ptr<MMLEventDispatcher> NewMMLEventDispatcherWithLabel(const std::string& label) {
  return std::make_unique<MMLEventDispatcher>(label);
}

}  // namespace orvello
