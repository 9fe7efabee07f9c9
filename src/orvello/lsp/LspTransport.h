// The protocol's framing over two descriptors: "Content-Length" headers and JSON bodies.
#pragma once

#include <cstddef>
#include <string>

namespace orvello {

// Reads the messages a client sends and writes the server's. A header block
// without a usable Content-Length, or one that asks for more than MaxBody
// bytes, is reported and skipped; the reading goes on at the next header
// that names a length, so that a client's mistake costs one message.
class LspTransport {
 public:
  static constexpr std::size_t MaxBody = std::size_t{64} << 20;

  struct Read {
    enum class Outcome { Message, Timeout, End, BadHeader };
    Outcome outcome = Outcome::End;
    std::string body;  // the message, or what was wrong with the header
  };

  LspTransport(int in, int out) : in(in), out(out) {}
  // The next message, waiting at most timeoutMs (below 0: without end).
  Read Next(int timeoutMs);
  // Writes one message; false once the client has gone.
  bool Write(const std::string& body);

 private:
  // Reads what is waiting into buffered; false at the end of the input.
  bool fill(int timeoutMs, bool& timedOut);

  int in;
  int out;
  std::string buffered;
  bool ended = false;
};

}  // namespace orvello
