// Included files looked for beside the file that includes them, then in the --include-dir folders.
#include "orvello2wav/IncludeFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "orvello2wav/OutputPlace.h"

namespace orvello {

namespace fs = std::filesystem;

namespace {

// Two names of one file (links, "./", "..") give one identity.
std::string identityOf(const FileId& id) {
  return std::to_string(id.device) + ":" + std::to_string(id.inode);
}

}  // namespace

IncludeFiles::IncludeFiles(std::string in, std::vector<std::string> f, ReadFile r)
    : input(std::move(in)), folders(std::move(f)), read(std::move(r)) {}

MMLIncludes IncludeFiles::Includes() {
  MMLIncludes includes;
  includes.read = [this](const std::string& path, const std::string& from) {
    return find(path, from);
  };
  if (input != "-") {
    if (const std::optional<FileId> id = FileId::At(input)) includes.inputIdentity = identityOf(*id);
  }
  return includes;
}

MMLIncludedFile IncludeFiles::find(const std::string& path, const std::string& from) {
  // The including file's folder first (for standard input, the working
  // folder), then the search path; an absolute path is only itself.
  std::vector<fs::path> places;
  const fs::path written(path);
  if (written.is_absolute()) {
    places.push_back(written);
  } else {
    const std::string& including = from.empty() ? (input == "-" ? std::string() : input) : from;
    places.push_back(fs::path(including).parent_path() / written);
    for (const std::string& folder : folders) places.push_back(fs::path(folder) / written);
  }
  MMLIncludedFile found;
  for (const fs::path& place : places) {
    const std::string name = place.lexically_normal().string();
    if (std::find(lookedAt.begin(), lookedAt.end(), name) == lookedAt.end()) {
      lookedAt.push_back(name);
    }
    found.lookedFor.push_back(name);
    struct stat status {};
    const bool there = ::stat(name.c_str(), &status) == 0;
    // Not there: the next place. Anything else is this file's fault.
    if (!there && (errno == ENOENT || errno == ENOTDIR)) continue;
    found.name = name;
    found.reason = there ? read(name, found.text) : std::strerror(errno);
    if (found.reason.empty()) {
      found.outcome = MMLIncludedFile::Outcome::Read;
      found.identity = identityOf(FileId{status.st_dev, status.st_ino});
    } else {
      found.outcome = MMLIncludedFile::Outcome::Unreadable;
    }
    return found;
  }
  return found;
}

}  // namespace orvello
