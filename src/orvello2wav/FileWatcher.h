// Tells when a file has been saved again.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvello {

// Watches the folder that holds a file, so that both ways of saving are
// seen: writing the file in place, and writing a new file that is renamed
// over the old one (which a watch on the file itself would lose). A folder
// that is removed or renamed away is watched again once it is back, and
// the file found in it then counts as saved. Further files (those the piece
// includes) may be watched beside it.
class FileWatcher {
 public:
  // How often a wait looks at its stop request.
  static constexpr int PollMs = 50;
  // Events closer together than this are one save (an editor writing,
  // then setting the mode or times).
  static constexpr int SettleMs = 30;

  explicit FileWatcher(const std::string& path);
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Empty when watching; else why the folder cannot be watched.
  const std::string& Failure() const { return failure; }
  // Watches these files too, in place of those given before. A file whose
  // folder cannot be watched (one that does not exist) is left out.
  void Also(const std::vector<std::string>& paths);

  // True once the file has been saved since the last call, waiting up to
  // timeoutMs (0: only looks). Events of other files are passed over.
  bool Saved(int timeoutMs);
  // Waits for the next save; false when stop() said so first.
  bool WaitForSave(const std::function<bool()>& stop);

 private:
  bool readEvents();
  // Watches the folder again once it is back; true when it is, with the file.
  bool rewatch();

  int fd = -1;
  int watch = -1;  // the folder's, -1 while it is gone
  std::string folder;
  std::string name;
  // The further files: their folders' watches and their names.
  std::set<std::pair<int, std::string>> others;
  std::string failure;
};

}  // namespace orvello
