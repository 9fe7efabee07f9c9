// Reading the MML text in bounded steps.
#include "orvello2wav/InputText.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvello {

namespace {
constexpr std::size_t kReadBlock = 65536;
// A signal that comes between the look at interrupted() and the read would
// not interrupt the read: waiting for input in short polls bounds how long
// it goes unseen.
constexpr int kPollMs = 100;
}  // namespace

InputText::InputText(int f, std::function<bool()> i) : fd(f), interrupted(std::move(i)) {}

InputText::Stop InputText::readUntil(std::size_t limit) {
  while (!ended && bytes.size() < limit) {
    if (interrupted && interrupted()) return Stop::Interrupted;
    pollfd ready{fd, POLLIN, 0};
    if (const int r = ::poll(&ready, 1, kPollMs); r == 0 || (r < 0 && errno == EINTR)) continue;
    const std::size_t at = bytes.size();
    // One byte past the limit tells a text of exactly MaxBytes from a longer one.
    bytes.resize(at + std::min(kReadBlock, limit - at));
    const ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
    bytes.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n == 0) ended = true;
    if (n >= 0 || errno == EINTR) continue;
    error = std::strerror(errno);
    return Stop::Error;
  }
  return Stop::End;
}

InputText::Stop InputText::ReadHead(std::size_t count) { return readUntil(std::min(count, MaxBytes)); }

InputText::Stop InputText::ReadRest() {
  const Stop stop = readUntil(MaxBytes + 1);
  if (stop == Stop::End && bytes.size() > MaxBytes) return Stop::TooLarge;
  return stop;
}

std::string InputText::TakeText() {
  // Each line loses one "\r" before its end; the text never grows but by
  // the last line's "\n".
  std::string text = std::move(bytes);
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) continue;
    text[out++] = c;
  }
  text.resize(out);
  if (!text.empty() && text.back() != '\n') text += '\n';
  bytes.clear();
  return text;
}

}  // namespace orvello
