// The output file's operations as function objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace orvello {

// The output file's operations as function objects, so that tests can put a
// failing or recording writer in its place. Each returns an error text, empty
// on success. After a failed write nothing more is written past the bytes
// stored before it (see BackgroundFile).
class WavWriter {
 public:
  std::function<std::string(const void* data, std::size_t size)> Write;
  std::function<std::string(std::int64_t offset)> Seek;  // from the start
  // The bytes the file holds as written: after a failure, those before it.
  std::function<std::int64_t()> Stored;
  // Cuts the file to its first length bytes.
  std::function<std::string(std::int64_t length)> Truncate;
  std::function<std::string()> Close;
  // A stream (a pipe, a terminal, a device) cannot seek or be cut: a WAV
  // header carries its sizes up front.
  bool stream = false;
};

// Creates (or truncates) path for writing with permission 0644 and writes
// it through WriterOn. On failure error holds the system's text and the
// writer's functions are empty.
WavWriter CreateWavFile(const std::string& path, std::string& error);
// Writes an open descriptor, which it takes over: a regular file (not one
// opened for appending) as a file from its position on, on a thread of its
// own; anything else as a stream.
WavWriter WriterOn(int fd);

}  // namespace orvello
