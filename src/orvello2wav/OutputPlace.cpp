// Deciding where an output goes and keeping the old file.
#include "orvello2wav/OutputPlace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace orvello {

namespace {

namespace fs = std::filesystem;

// The kernel's own bound on a chain of links.
constexpr int kMaxLinks = 40;

std::optional<FileId> IdOf(const struct stat& s) { return FileId{s.st_dev, s.st_ino}; }

// A descriptor of this process, as /dev/stdout leads to one.
bool Descriptor(const std::string& path) {
  return path.rfind("/proc/self/fd/", 0) == 0 || path.rfind("/dev/fd/", 0) == 0;
}

// Where path leads through its symbolic links (itself when it is none); a
// link that leads nowhere gives the name it names. throughDescriptor: one
// of the links is one of this process's descriptors. Empty with error set
// for a loop.
std::string FollowLinks(const std::string& path, bool& throughDescriptor, std::string& error) {
  std::string at = path;
  throughDescriptor = false;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    throughDescriptor = throughDescriptor || Descriptor(at);
    struct stat s {};
    if (::lstat(at.c_str(), &s) != 0 || !S_ISLNK(s.st_mode)) return at;
    std::vector<char> link(static_cast<std::size_t>(s.st_size > 0 ? s.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return at;
    const fs::path next(std::string(link.data(), static_cast<std::size_t>(n)));
    at = next.is_absolute() ? next.string() : (fs::path(at).parent_path() / next).string();
  }
  error = "cannot write " + path + ": " + std::strerror(ELOOP);
  return "";
}

// A name beside path that no file has, not much longer than a short name.
std::string TemporaryBeside(const std::string& path) {
  static std::atomic<unsigned> count{0};
  const fs::path folder = fs::path(path).parent_path();
  const std::string name =
      ".orvello2wav-" + std::to_string(::getpid()) + "-" + std::to_string(count++) + ".partial";
  return (folder / name).string();
}

}  // namespace

std::optional<FileId> FileId::Of(int fd) {
  struct stat s {};
  if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) return std::nullopt;
  return IdOf(s);
}

std::optional<FileId> FileId::At(const std::string& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return std::nullopt;
  return IdOf(s);
}

std::optional<OutputPlace> OutputPlace::For(const std::string& name,
                                            const std::optional<FileId>& input, bool temporary,
                                            std::string& error) {
  OutputPlace place;
  place.name = name;
  bool descriptor = false;
  place.target = FollowLinks(name, descriptor, error);
  if (place.target.empty()) return std::nullopt;
  struct stat s {};
  const bool exists = ::stat(place.target.c_str(), &s) == 0;
  if (exists && S_ISDIR(s.st_mode)) {
    error = "cannot write " + name + ": it is a directory";
    return std::nullopt;
  }
  if (exists && input && IdOf(s) == input) {
    error = "refusing to write " + name + ": it is the input";
    return std::nullopt;
  }
  if (input && FileId::At(place.target + "~") == input) {
    error = "refusing to write " + name + ": its backup " + place.target +
            "~ would replace the input";
    return std::nullopt;
  }
  // An open descriptor (/dev/stdout) is written where it is, whatever it is.
  place.inPlace = descriptor || (exists && !S_ISREG(s.st_mode));
  if (!place.inPlace && (exists || temporary)) place.temporaryPath = TemporaryBeside(place.target);
  return place;
}

std::string OutputPlace::Commit(bool keepOld) {
  if (temporaryPath.empty()) return "";
  const std::string backup = target + "~";
  std::string error;
  const bool moveOld = keepOld && ::access(target.c_str(), F_OK) == 0;
  if (moveOld && std::rename(target.c_str(), backup.c_str()) != 0) {
    error = "keeping the old " + name + " as " + backup + ": " + std::strerror(errno);
  } else if (std::rename(temporaryPath.c_str(), target.c_str()) != 0) {
    error = "replacing " + name + ": " + std::strerror(errno);
    if (moveOld) std::rename(backup.c_str(), target.c_str());
  }
  if (!error.empty()) Discard();
  temporaryPath.clear();
  return error;
}

void OutputPlace::Discard() {
  if (!temporaryPath.empty()) std::remove(temporaryPath.c_str());
  temporaryPath.clear();
}

}  // namespace orvello
