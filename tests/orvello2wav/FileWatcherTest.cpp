// The save watcher on a real folder: both ways of saving, and other files.
#include "orvello2wav/FileWatcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/Files.h"

namespace orvello {
namespace {

namespace fs = std::filesystem;

// Runs one watcher through a chain of real file operations and checks after each whether it
// reports a save of the watched file. Every case acts on the folder as the case before left it, so
// their order matters: the copy back needs the tune.bak that the rename away made. A second test
// builds a watcher on a folder that does not exist.
TEST(FileWatcher, SeesEachWayOfSavingAndNothingElse) {
  const fs::path dir = fs::temp_directory_path() / ("orvello-watch-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // The rename to this name further down would throw if a folder with files in it were still
  // there.
  fs::remove_all(dir.string() + ".old");
  fs::create_directories(dir);
  const fs::path tune = dir / "tune.orv";
  testsupport::Put(tune, "c;");
  FileWatcher watcher(tune.string());
  ASSERT_EQ(watcher.Failure(), "");

  struct Case {
    const char* what;
    std::function<void()> save;
    bool seen;
  };
  const std::vector<Case> cases = {
      {"written in place", [&] { testsupport::Put(tune, "d;"); }, true},
      {"a new file renamed over it",
       [&] {
         // The new text is written beside the watched file and moved onto it, so the watched name
         // itself is not opened for writing.
         testsupport::Put(dir / ".tune.orv.swp", "e;");
         fs::rename(dir / ".tune.orv.swp", tune);
       },
       true},
      {"another file of the folder written", [&] { testsupport::Put(dir / "other.orv", "f;"); },
       false},
      {"renamed away", [&] { fs::rename(tune, dir / "tune.bak"); }, false},
      {"copied back", [&] { fs::copy_file(dir / "tune.bak", tune); }, true},
      // The folder goes (as a checkout may take it), then comes back.
      {"its folder removed", [&] { fs::remove_all(dir); }, false},
      {"its folder made again, with the file",
       [&] {
         fs::create_directories(dir);
         testsupport::Put(tune, "g;");
       },
       true},
      {"written in place in the new folder", [&] { testsupport::Put(tune, "a;"); }, true},
      {"its folder renamed away and another made", [&] {
         fs::rename(dir, dir.string() + ".old");
         fs::create_directories(dir);
       },
       false},
      {"saved into the new one", [&] { testsupport::Put(tune, "b;"); }, true},
      {"saved into the old one, now elsewhere",
       [&] { testsupport::Put(fs::path(dir.string() + ".old") / "tune.orv", "c;"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.save();
    EXPECT_EQ(watcher.Saved(1000), c.seen);
    // Asking again at once must find nothing, so events left over from one step cannot pass for
    // the next step's save.
    EXPECT_FALSE(watcher.Saved(0)) << "one save seen twice";
  }
  EXPECT_FALSE(watcher.WaitForSave([] { return true; })) << "a stop request is not seen";
  fs::remove_all(dir);
  fs::remove_all(dir.string() + ".old");
}

TEST(FileWatcher, MissingFolderIsReported) {
  FileWatcher watcher("/nonexistent-folder/tune.orv");
  EXPECT_NE(watcher.Failure().find("/nonexistent-folder"), std::string::npos) << watcher.Failure();
  // A watcher that failed to start can still be asked, and answers that nothing was saved.
  EXPECT_FALSE(watcher.Saved(0));
}

}  // namespace
}  // namespace orvello
