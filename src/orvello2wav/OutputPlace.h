// Where an output file goes: what its name leads to, what is refused, and the old file kept as NAME~.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace orvello {

// A file's identity, to tell whether two names are one file.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
  // The file descriptor fd is open on, or the file at path (following links).
  static std::optional<FileId> Of(int fd);
  static std::optional<FileId> At(const std::string& path);
};

// The place of one output. The name is followed through its symbolic links
// to the file they lead to (the target), so that a link stays a link. A
// device, FIFO or socket there, or one of this process's descriptors that a
// link leads through (/dev/stdout), is written in place and never moved. A
// regular file there is kept as TARGET~, but only once its successor exists:
// the new file is made first under a temporary name beside it, so that a
// folder or file system that cannot take a new file refuses before anything
// moves, and a backup that cannot be made stops before the old file is
// touched.
class OutputPlace {
 public:
  // Refused, with the reason in error: a directory, the input itself, and
  // an output whose backup would replace the input. temporary: the file is
  // made under a temporary name even where none is there yet, and Commit
  // puts it in place (a watch replaces the output whole).
  static std::optional<OutputPlace> For(const std::string& name, const std::optional<FileId>& input,
                                        bool temporary, std::string& error);

  // The file to create: written in place under its own name.
  const std::string& Created() const {
    return inPlace ? name : temporaryPath.empty() ? target : temporaryPath;
  }
  const std::string& Target() const { return target; }
  // The file there was a device, FIFO or socket.
  bool InPlace() const { return inPlace; }

  // Puts the created file in place: the old target kept as TARGET~ when
  // keepOld, then the temporary file renamed over the target. On failure
  // the old target is where it was, the temporary file removed, and the
  // reason returned.
  std::string Commit(bool keepOld);
  // Removes the temporary file (a render that is not kept).
  void Discard();

 private:
  std::string name;  // as given, for messages
  std::string target;
  std::string temporaryPath;
  bool inPlace = false;
};

}  // namespace orvello
