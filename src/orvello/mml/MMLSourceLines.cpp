// Byte offsets of the input as lines and columns.
#include "orvello/mml/MMLSourceLines.h"

#include <algorithm>

namespace orvello {

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

void MMLSourceLines::Reset(const std::string& t) {
  text = t;
  lineStarts.assign(1, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') lineStarts.push_back(static_cast<std::int64_t>(i) + 1);
  }
}

MMLSourceLines::Position MMLSourceLines::At(std::int64_t pos) const {
  pos = std::clamp<std::int64_t>(pos, 0, static_cast<std::int64_t>(text.size()));
  const auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), pos);
  const std::int64_t start = *(it - 1);
  std::int64_t column = 1;
  for (std::int64_t i = start; i < pos; ++i) {
    if (!isContinuation(static_cast<unsigned char>(text[static_cast<std::size_t>(i)]))) ++column;
  }
  return Position{static_cast<std::int64_t>(it - lineStarts.begin()), column};
}

bool MMLSourceLines::BlanksBetween(std::int64_t from, std::int64_t to) const {
  from = std::clamp<std::int64_t>(from, 0, static_cast<std::int64_t>(text.size()));
  to = std::clamp<std::int64_t>(to, from, static_cast<std::int64_t>(text.size()));
  for (std::int64_t i = from; i < to; ++i) {
    const char c = text[static_cast<std::size_t>(i)];
    if (c == ' ' || c == '\t' || c == '\f' || c == '\r') continue;
    if (text.compare(static_cast<std::size_t>(i), 3, "\xE3\x80\x80") == 0 && i + 3 <= to) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace orvello
