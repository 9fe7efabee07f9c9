// Byte offsets of the input as files, lines and columns.
#include "orvello/mml/MMLSourceLines.h"

#include <algorithm>

namespace orvello {

namespace {

// Keeps the input as pieces of files and turns its byte offsets back into a file, a line and a
// column. Begin sets up file 0, Include only stores a further file, and Take puts stretches into
// the input in order. A lookup finds the piece by binary search, shifts the offset into that
// piece's file, and lets In find the line and count characters up to the column.
bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The leading 0 is there even for an empty text, so In has a line start to step back to. "a\nbc\n"
// gives 0, 2, 5.
std::vector<std::int64_t> lineStartsOf(const std::string& text) {
  std::vector<std::int64_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(static_cast<std::int64_t>(i) + 1);
  }
  return starts;
}

}  // namespace

void MMLSourceLines::Reset(const std::string& t) {
  Begin(t);
  Take(0, 0, static_cast<std::int64_t>(t.size()));
}

void MMLSourceLines::Begin(const std::string& t) {
  text.clear();
  pieces.clear();
  files.clear();
  files.push_back(File{"", t, 0, {}, lineStartsOf(t)});
}

std::size_t MMLSourceLines::Include(std::string name, std::string t, std::size_t parent,
                                    Position site) {
  std::vector<std::int64_t> starts = lineStartsOf(t);
  files.push_back(File{std::move(name), std::move(t), parent, site, std::move(starts)});
  return files.size() - 1;
}

void MMLSourceLines::Take(std::size_t file, std::int64_t from, std::int64_t n) {
  if (n <= 0) return;
  const File& f = files[file];
  // A stretch that carries on where the last piece stops extends it: after bytes 0 to 9 of a file,
  // taking from 10 adds no piece, but taking from 15 does.
  if (pieces.empty() || pieces.back().file != file ||
      pieces.back().from + (static_cast<std::int64_t>(text.size()) - pieces.back().at) != from) {
    pieces.push_back(Piece{static_cast<std::int64_t>(text.size()), file, from});
  }
  text.append(f.text, static_cast<std::size_t>(from), static_cast<std::size_t>(n));
}

const MMLSourceLines::Piece& MMLSourceLines::pieceAt(std::int64_t pos) const {
  // Finds the first piece that starts after pos and steps back one. There must be at least one
  // piece, which callers check.
  const auto it = std::upper_bound(pieces.begin(), pieces.end(), pos,
                                   [](std::int64_t v, const Piece& p) { return v < p.at; });
  return it == pieces.begin() ? *it : *(it - 1);
}

std::size_t MMLSourceLines::FileAt(std::int64_t pos) const {
  return pieces.empty() ? 0 : pieceAt(pos).file;
}

MMLSourceLines::Position MMLSourceLines::In(std::size_t file, std::int64_t offset) const {
  const File& f = files[file];
  offset = std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(f.text.size()));
  const auto it = std::upper_bound(f.lineStarts.begin(), f.lineStarts.end(), offset);
  const std::int64_t start = *(it - 1);
  std::int64_t column = 1;
  for (std::int64_t i = start; i < offset; ++i) {
    if (!isContinuation(static_cast<unsigned char>(f.text[static_cast<std::size_t>(i)]))) ++column;
  }
  return Position{static_cast<std::int64_t>(it - f.lineStarts.begin()), column};
}

MMLSourceLines::Position MMLSourceLines::At(std::int64_t pos) const {
  if (pieces.empty()) return In(0, 0);
  pos = std::clamp<std::int64_t>(pos, 0, static_cast<std::int64_t>(text.size()));
  const Piece& p = pieceAt(pos);
  return In(p.file, p.from + pos - p.at);
}

MMLSourceLines::Position MMLSourceLines::After(std::int64_t pos) const {
  if (pieces.empty() || pos <= 0) return At(pos);
  pos = std::min<std::int64_t>(pos, static_cast<std::int64_t>(text.size()));
  // Looks up the byte before pos: where an included file ends at input byte 40 and its parent
  // resumes, At(40) is in the parent but After(40) is still in the included file.
  const Piece& p = pieceAt(pos - 1);
  return In(p.file, p.from + pos - p.at);
}

std::size_t MMLSourceLines::BlankAt(std::string_view text, std::size_t i) {
  constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
  if (i >= text.size()) return 0;
  const char c = text[i];
  // A line feed is left out, so a run of these blanks cannot cross into the next line.
  if (c == ' ' || c == '\t' || c == '\r' || c == '\f') return 1;
  return text.substr(i, kIdeographicSpace.size()) == kIdeographicSpace ? kIdeographicSpace.size()
                                                                       : 0;
}

bool MMLSourceLines::BlanksBetween(std::int64_t from, std::int64_t to) const {
  from = std::clamp<std::int64_t>(from, 0, static_cast<std::int64_t>(text.size()));
  to = std::clamp<std::int64_t>(to, from, static_cast<std::int64_t>(text.size()));
  // A blank that reaches past to is not between.
  const std::string_view span(text.data(), static_cast<std::size_t>(to));
  for (auto i = static_cast<std::size_t>(from); i < span.size();) {
    const std::size_t n = BlankAt(span, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace orvello
