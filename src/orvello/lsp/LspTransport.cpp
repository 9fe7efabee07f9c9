// Content-Length framing of the protocol's messages, read with a time limit.
#include "orvello/lsp/LspTransport.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>

namespace orvello {

namespace {

// The value of "Content-Length:" in a header block (any case, anywhere in
// a line, so that bytes left of a message cut short do not hide it).
bool lengthIn(const std::string& header, std::size_t& length) {
  // Only ASCII letters are lowered, one byte for one, so an index into low is also valid in
  // header.
  std::string low;
  for (char c : header) low += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // The last match wins: bytes left of an earlier message come before the real header.
  const std::size_t at = low.rfind("content-length:");
  if (at == std::string::npos) return false;
  std::size_t v = at + 15;
  while (v < header.size() && (header[v] == ' ' || header[v] == '\t')) ++v;
  const char* end = header.data() + header.size();
  const auto [p, ec] = std::from_chars(header.data() + v, end, length);
  // Overflow, a missing number or a sign fails, and so do other characters straight after the
  // digits.
  return ec == std::errc() && p != header.data() + v && (p == end || *p == '\r' || *p == '\n');
}

}  // namespace

// Makes one attempt to add bytes to buffered. False means the input is over, which ended keeps for
// later calls; true promises no new bytes, so Next looks at the buffer again.
bool LspTransport::fill(int timeoutMs, bool& timedOut) {
  timedOut = false;
  if (ended) return false;
  pollfd p{in, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeoutMs);
  if (ready == 0) {
    timedOut = true;
    return true;
  }
  if (ready < 0) {
    // An interrupted wait is reported like a timeout, and Next decides by its deadline whether
    // time is really up.
    if (errno == EINTR) {
      timedOut = true;
      return true;
    }
    ended = true;
    return false;
  }
  char chunk[65536];
  const ssize_t n = ::read(in, chunk, sizeof chunk);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {
    ended = true;
    return false;
  }
  buffered.append(chunk, static_cast<std::size_t>(n));
  return true;
}

LspTransport::Read LspTransport::Next(int timeoutMs) {
  // One deadline covers the whole call, however many reads a message takes. A negative timeoutMs
  // stays -1, which poll takes as no limit, so Timeout is never returned then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const auto left = [&] {
    if (timeoutMs < 0) return -1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::max<long long>(ms, 0));
  };
  for (;;) {
    // The buffer is searched before reading, so messages that arrived together are handed out one
    // per call, even after the input has ended.
    const std::size_t headerEnd = buffered.find("\r\n\r\n");
    if (headerEnd != std::string::npos) {
      std::size_t length = 0;
      const std::string header = buffered.substr(0, headerEnd);
      if (!lengthIn(header, length)) {
        buffered.erase(0, headerEnd + 4);
        return {Read::Outcome::BadHeader, "a header without a Content-Length"};
      }
      // Tested before the sum below, which a length near the top of size_t would wrap.
      if (length > MaxBody) {
        buffered.erase(0, headerEnd + 4);
        return {Read::Outcome::BadHeader, "a Content-Length of " + std::to_string(length) +
                                              " bytes, more than a message may have (" +
                                              std::to_string(MaxBody) + ")"};
      }
      // For "Content-Length: 2" headerEnd is 17, the body starts at 21 and the message is whole at
      // 23 bytes. Until then nothing is removed, so a Timeout loses no bytes and a later call goes
      // on from there.
      if (buffered.size() >= headerEnd + 4 + length) {
        Read r{Read::Outcome::Message, buffered.substr(headerEnd + 4, length)};
        buffered.erase(0, headerEnd + 4 + length);
        return r;
      }
    }
    bool timedOut = false;
    if (!fill(left(), timedOut)) return {Read::Outcome::End, ""};
    if (timedOut && left() == 0) return {Read::Outcome::Timeout, ""};
  }
}

bool LspTransport::Write(const std::string& body) {
  // The length counts the bytes of body, not its characters.
  const std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  std::size_t done = 0;
  while (done < message.size()) {
    // write may take only part of the message, so the loop goes on from done. False can mean that
    // some bytes are already out.
    const ssize_t n = ::write(out, message.data() + done, message.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace orvello
