// The output file's operations as function objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace orvello {

// The output file's operations as function objects, so that tests can put a
// failing or recording writer in its place. Each returns an error text, empty
// on success.
class WavWriter {
 public:
  std::function<std::string(const void* data, std::size_t size)> Write;
  std::function<std::string(std::int64_t offset)> Seek;  // from the start
  std::function<std::string()> Close;
};

// Creates (or truncates) path for writing with permission 0644. On failure
// error holds the system's text and the writer's functions are empty.
WavWriter CreateWavFile(const std::string& path, std::string& error);
// Writes to an already open descriptor (standard output); Seek fails and
// Close only flushes.
WavWriter WavWriterOnDescriptor(int fd);

}  // namespace orvello
