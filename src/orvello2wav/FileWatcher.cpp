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
// The folder itself removed or renamed away (the watch then ends: IN_IGNORED).
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
constexpr std::uint32_t kWatched = kSaveEvents | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::size_t kEventBufferBytes = 4096;

}  // namespace

FileWatcher::FileWatcher(const std::string& path) {
  const std::filesystem::path file(path);
  name = file.filename().string();
  folder = file.has_parent_path() ? file.parent_path().string() : ".";
  fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd >= 0) rewatch();
  if (watch < 0) failure = "watching the folder " + folder + ": " + std::strerror(errno);
}

bool FileWatcher::rewatch() {
  watch = inotify_add_watch(fd, folder.c_str(), kWatched);
  return watch >= 0 && ::access((std::filesystem::path(folder) / name).c_str(), F_OK) == 0;
}

void FileWatcher::Also(const std::vector<std::string>& paths) {
  others.clear();
  if (fd < 0) return;
  for (const std::string& path : paths) {
    const std::filesystem::path file(path);
    const std::string in = file.has_parent_path() ? file.parent_path().string() : ".";
    // A folder watched already gives its watch again; the same events keep
    // the input's folder watched as it was.
    const int wd = inotify_add_watch(fd, in.c_str(), kWatched);
    if (wd >= 0) others.emplace(wd, file.filename().string());
  }
}

FileWatcher::~FileWatcher() {
  if (fd >= 0) ::close(fd);
}

// Reads what is queued; true when an event names a watched file.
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
      if (event.len > 0 && (event.mask & kSaveEvents) != 0 &&
          ((event.wd == watch && name == eventName) ||
           others.count({event.wd, std::string(eventName)}) > 0)) {
        hit = true;
      }
      if (event.wd == watch && (event.mask & kFolderGone) != 0) {
        // A folder renamed away is still watched where it went.
        if ((event.mask & IN_IGNORED) == 0) inotify_rm_watch(fd, watch);
        watch = -1;
      }
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
}

bool FileWatcher::Saved(int timeoutMs) {
  if (fd < 0 || !failure.empty()) return false;
  if (watch < 0 && rewatch()) return true;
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
