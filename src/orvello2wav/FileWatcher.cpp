// Tells when a file has been saved again.
#include "orvello2wav/FileWatcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace orvello {

namespace {

// A finished write in place, or a file renamed (or moved) onto the name.
constexpr std::uint32_t kSaveEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr std::size_t kEventBufferBytes = 4096;

}  // namespace

FileWatcher::FileWatcher(const std::string& path) {
  const std::filesystem::path file(path);
  name = file.filename().string();
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || inotify_add_watch(fd, folder.c_str(), kSaveEvents) < 0) {
    failure = "watching the folder " + folder.string() + ": " + std::strerror(errno);
  }
}

FileWatcher::~FileWatcher() {
  if (fd >= 0) ::close(fd);
}

// Reads what is queued; true when an event names the file.
bool FileWatcher::readEvents() {
  bool hit = false;
  alignas(inotify_event) std::array<char, kEventBufferBytes> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) return hit;
    for (ssize_t at = 0; at < n;) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* eventName = buffer.data() + at + sizeof event;
      if (event.len > 0 && name == eventName && (event.mask & kSaveEvents) != 0) hit = true;
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
}

bool FileWatcher::Saved(int timeoutMs) {
  if (fd < 0 || !failure.empty()) return false;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0 || !readEvents()) return false;
  // Let the rest of the same save arrive, so that it is not taken for another.
  while (::poll(&p, 1, SettleMs) > 0) readEvents();
  return true;
}

bool FileWatcher::WaitForSave(const std::function<bool()>& stop) {
  while (!stop()) {
    if (Saved(PollMs)) return true;
  }
  return false;
}

}  // namespace orvello
