// Offsets, positions and places in a document's text, and its edits.
#include "orvello/lsp/LspText.h"

#include <algorithm>

namespace orvello {

namespace {

// Bytes of the UTF-8 character that starts with b; 1 for a byte that starts none.
std::size_t sequenceLength(const std::string& text, std::size_t at) {
  // The lead byte gives the length and the checks below must confirm it. A stray continuation
  // byte, a character cut off by the end of the text or a broken sequence counts as one byte, so a
  // caller's loop always moves forward and stays inside the text. The caller ensures at <
  // text.size().
  const auto b = static_cast<unsigned char>(text[at]);
  const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  if (at + n > text.size()) return 1;
  for (std::size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

// UTF-16 units of the character of n bytes: two for one beyond the BMP.
std::int64_t units(std::size_t n) { return n == 4 ? 2 : 1; }

constexpr char kBom[] = "\xEF\xBB\xBF";

}  // namespace

LspText::LspText(std::string t) : text(std::move(t)) { index(); }

// Rebuilt whole after any change of text, as the conversions trust it. "ab\ncd" gives {0, 3};
// empty text still gives one line, so lineStarts is never empty.
void LspText::index() {
  lineStarts.assign(1, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') lineStarts.push_back(i + 1);
  }
}

std::size_t LspText::Offset(LspPosition p) const {
  if (p.line < 0) return 0;
  if (p.line >= Lines()) return text.size();
  std::size_t at = lineStarts[static_cast<std::size_t>(p.line)];
  const std::size_t end = p.line + 1 < Lines() ? lineStarts[static_cast<std::size_t>(p.line) + 1] - 1 : text.size();
  // Steps by whole characters, so a position inside a surrogate pair lands after it: character 1
  // of a line that starts with a four-byte character gives the offset 4 bytes on. A negative
  // character stays at the line's start.
  for (std::int64_t c = 0; at < end && c < p.character;) {
    const std::size_t n = sequenceLength(text, at);
    c += units(n);
    at += n;
  }
  // A "\r" before the break is part of it.
  if (at == end && at > lineStarts[static_cast<std::size_t>(p.line)] && text[at - 1] == '\r' && end < text.size()) --at;
  return std::min(at, end);
}

LspPosition LspText::PositionOf(std::size_t offset) const {
  offset = std::min(offset, text.size());
  const auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
  const auto line = static_cast<std::size_t>(it - lineStarts.begin()) - 1;
  std::int64_t character = 0;
  for (std::size_t at = lineStarts[line]; at < offset;) {
    const std::size_t n = sequenceLength(text, at);
    character += units(n);
    at += n;
  }
  return {static_cast<std::int64_t>(line), character};
}

LspPosition LspText::FromCompiler(std::int64_t line, std::int64_t column) const {
  if (line < 1) return {};
  const std::int64_t l = std::min(line - 1, Lines() - 1);
  std::size_t at = lineStarts[static_cast<std::size_t>(l)];
  if (l == 0 && text.compare(0, 3, kBom) == 0) at = 3;
  const std::size_t end = l + 1 < Lines() ? lineStarts[static_cast<std::size_t>(l) + 1] : text.size();
  for (std::int64_t c = 1; c < column && at < end; ++c) at += sequenceLength(text, at);
  return PositionOf(at);
}

std::pair<std::int64_t, std::int64_t> LspText::CompilerPlace(std::size_t offset) const {
  offset = std::min(offset, text.size());
  const auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
  const auto line = static_cast<std::size_t>(it - lineStarts.begin()) - 1;
  std::size_t at = lineStarts[line];
  // Without the test of offset, a place before the mark's end would start the count beyond itself.
  // Offset 3 gives column 1.
  if (line == 0 && text.compare(0, 3, kBom) == 0 && offset >= 3) at = 3;
  std::int64_t column = 1;
  while (at < offset) {
    at += sequenceLength(text, at);
    ++column;
  }
  return {static_cast<std::int64_t>(line) + 1, column};
}

void LspText::Replace(const LspRange& range, const std::string& replacement) {
  // Both ends are resolved against the old text, before the replacement shifts any bytes; a
  // reversed range is put in order.
  std::size_t from = Offset(range.start);
  std::size_t to = Offset(range.end);
  if (to < from) std::swap(from, to);
  text.replace(from, to - from, replacement);
  index();
}

std::string LspText::LineText(std::int64_t line) const {
  if (line < 0 || line >= Lines()) return std::string();
  const std::size_t from = lineStarts[static_cast<std::size_t>(line)];
  std::size_t to = line + 1 < Lines() ? lineStarts[static_cast<std::size_t>(line) + 1] - 1 : text.size();
  if (to > from && text[to - 1] == '\r') --to;
  return text.substr(from, to - from);
}

}  // namespace orvello
