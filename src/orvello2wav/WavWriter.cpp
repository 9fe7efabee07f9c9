// The output file's operations on a real file (written on a thread of its own) and on a stream.
#include "orvello2wav/WavWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "orvello2wav/BackgroundFile.h"

namespace orvello {

namespace {

// Builds the set of function objects through which the output is written, on top of a POSIX
// descriptor. CreateWavFile opens the path and hands the descriptor to WriterOn, which sends a
// seekable regular file through a shared BackgroundFile and anything else through the direct
// writes of StreamOn. The lambdas hold their state by shared_ptr, so copies of a writer act on the
// same descriptor, byte count and first error.
constexpr mode_t kFileMode = 0644;

// A regular file that writes land where they are asked to go.
bool Seekable(int fd) {
  struct stat status {};
  // The flags matter because with O_APPEND the system puts each write at the end of the file,
  // whatever offset a seek has set.
  const int flags = ::fcntl(fd, F_GETFL);
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flags >= 0 &&
         (flags & O_APPEND) == 0 && ::lseek(fd, 0, SEEK_CUR) >= 0;
}

WavWriter StreamOn(int fd) {
  auto written = std::make_shared<std::int64_t>(0);
  auto failed = std::make_shared<std::string>();
  WavWriter w;
  w.stream = true;
  w.Write = [fd, written, failed](const void* data, std::size_t size) {
    // The first error sticks: later calls return it without touching the descriptor, so no bytes
    // follow a gap.
    if (!failed->empty()) return *failed;
    std::size_t done = 0;
    *failed = BackgroundFile::WriteAll(fd, data, size, done);
    *written += static_cast<std::int64_t>(done);
    return *failed;
  };
  w.Seek = [](std::int64_t) -> std::string { return "seek: not possible on a stream"; };
  w.Stored = [written] { return *written; };
  w.Truncate = [](std::int64_t) -> std::string { return "truncate: not possible on a stream"; };
  w.Close = [fd] { return ::close(fd) == 0 ? std::string() : std::string("close: ") + std::strerror(errno); };
  return w;
}

}  // namespace

WavWriter CreateWavFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    error = "open " + path + ": " + std::strerror(errno);
    return WavWriter{};
  }
  error.clear();
  return WriterOn(fd);
}

WavWriter WriterOn(int fd) {
  if (!Seekable(fd)) return StreamOn(fd);
  auto file = std::make_shared<BackgroundFile>(fd);
  WavWriter w;
  w.Write = [file](const void* data, std::size_t size) { return file->Write(data, size); };
  w.Seek = [file](std::int64_t offset) { return file->Seek(offset); };
  w.Stored = [file] { return file->Stored(); };
  w.Truncate = [file](std::int64_t length) { return file->Truncate(length); };
  w.Close = [file] { return file->Close(); };
  return w;
}

}  // namespace orvello
