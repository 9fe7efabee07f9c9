// The output file's operations on a real file (written on a thread of its own) and on a stream.
#include "orvello2wav/WavWriter.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "orvello2wav/BackgroundFile.h"

namespace orvello {

namespace {

constexpr mode_t kFileMode = 0644;

}  // namespace

WavWriter CreateWavFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, kFileMode);
  if (fd < 0) {
    error = "open " + path + ": " + std::strerror(errno);
    return WavWriter{};
  }
  error.clear();
  auto file = std::make_shared<BackgroundFile>(fd);
  WavWriter w;
  w.Write = [file](const void* data, std::size_t size) { return file->Write(data, size); };
  w.Seek = [file](std::int64_t offset) { return file->Seek(offset); };
  w.Close = [file]() { return file->Close(); };
  return w;
}

WavWriter WavWriterOnDescriptor(int fd) {
  WavWriter w;
  w.Write = [fd](const void* data, std::size_t size) {
    return BackgroundFile::WriteAll(fd, data, size);
  };
  w.Seek = [](std::int64_t) -> std::string { return "seek: not possible on a stream"; };
  w.Close = []() -> std::string { return ""; };
  return w;
}

}  // namespace orvello
