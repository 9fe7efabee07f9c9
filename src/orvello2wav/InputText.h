// Reading the MML text: in bounded steps, its first bytes checked before the rest is read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace orvello {

// Reads the text from a descriptor a block at a time: the first bytes (the
// text check's) before anything more, then the rest up to a size limit.
// Every line of the text ends in "\n" (one "\r" before a line end dropped; a
// last line without "\n" still counts); a line may be of any length.
class InputText {
 public:
  // Far above any piece written by hand, and a bound on what the compiler
  // is handed (its passes take about a hundred bytes of memory per byte).
  static constexpr std::size_t MaxBytes = std::size_t{16} << 20;

  enum class Stop {
    End,          // the whole input was read
    Error,        // a read failed: error() says why
    Interrupted,  // interrupted() said so while reading
    TooLarge,     // the input holds more than MaxBytes
  };

  // interrupted is asked after every block and when a read is interrupted.
  InputText(int fd, std::function<bool()> interrupted);

  // Reads until the first `bytes` bytes are in (or the input ends first).
  Stop ReadHead(std::size_t bytes);
  // Reads the rest, up to MaxBytes in all.
  Stop ReadRest();

  // The bytes read so far, as they came.
  const std::string& Bytes() const { return bytes; }
  // The text the bytes make, taken out of the reader.
  std::string TakeText();
  const std::string& Error() const { return error; }

 private:
  Stop readUntil(std::size_t limit);

  int fd;
  std::function<bool()> interrupted;
  std::string bytes;
  std::string error;
  bool ended = false;
};

}  // namespace orvello
