// The output file's operations on a real file.
#include "orvello2wav/WavWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace orvello {

namespace {

constexpr mode_t kFileMode = 0644;

std::string WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string("write: ") + std::strerror(errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return "";
}

}  // namespace

WavWriter CreateWavFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, kFileMode);
  if (fd < 0) {
    error = "open " + path + ": " + std::strerror(errno);
    return WavWriter{};
  }
  error.clear();
  WavWriter w;
  w.Write = [fd](const void* data, std::size_t size) { return WriteAll(fd, data, size); };
  w.Seek = [fd](std::int64_t offset) -> std::string {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
      return std::string("seek: ") + std::strerror(errno);
    }
    return "";
  };
  w.Close = [fd]() -> std::string {
    if (::close(fd) != 0) return std::string("close: ") + std::strerror(errno);
    return "";
  };
  return w;
}

WavWriter WavWriterOnDescriptor(int fd) {
  WavWriter w;
  w.Write = [fd](const void* data, std::size_t size) { return WriteAll(fd, data, size); };
  w.Seek = [](std::int64_t) -> std::string { return "seek: not possible on a stream"; };
  w.Close = []() -> std::string { return ""; };
  return w;
}

}  // namespace orvello
