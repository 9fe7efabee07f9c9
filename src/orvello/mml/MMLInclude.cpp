// The include pass: each #INCLUDE "path" line replaced by the text of the file it names.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvello/mml/MML.h"
#include "orvello/mml/MMLSourceLines.h"
#include "orvello/mwarning/MWarning.h"

namespace orvello {

namespace {

constexpr std::string_view kIncludeTag = "#INCLUDE";

// A byte-order mark some editors write before UTF-8 text is not part of
// the piece: a tag on the first line still starts its line.
std::string withoutByteOrderMark(const std::string& text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  return std::string_view(text).substr(0, 3) == kByteOrderMark ? text.substr(3) : text;
}

std::size_t skipBlanks(std::string_view line, std::size_t i) {
  while (const std::size_t n = MMLSourceLines::BlankAt(line, i)) i += n;
  return i;
}

// A line that is meant as an include: the tag alone, or followed by blanks
// or its quote ("#INCLUDED" is another tag).
bool isIncludeLine(std::string_view line) {
  if (line.substr(0, kIncludeTag.size()) != kIncludeTag) return false;
  return line.size() == kIncludeTag.size() || line[kIncludeTag.size()] == '"' ||
         MMLSourceLines::BlankAt(line, kIncludeTag.size()) > 0;
}

// The path of `#INCLUDE "path"` with nothing but blanks around; empty when
// the line is not written so.
std::string includePath(std::string_view line) {
  const std::size_t open = skipBlanks(line, kIncludeTag.size());
  if (open >= line.size() || line[open] != '"') return {};
  const std::size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos || skipBlanks(line, close + 1) != line.size()) return {};
  return std::string(line.substr(open + 1, close - open - 1));
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

struct MML::IncludeScan {
  // What the comment pass will make of the text taken so far: a block
  // comment open, a back-quote passage open (outside block comments).
  bool block = false;
  bool quote = false;
  // The files being read, outermost first, by identity.
  std::vector<std::string> open;
  // What each path gave from each file, so that a file included many times
  // is read once.
  std::map<std::pair<std::string, std::string>, MMLIncludedFile> found;

  bool inComment() const { return block || quote; }
  // Follows the comment pass over bytes: "/*" opens a block comment (an
  // inner one changes nothing), "*/" closes it, and a back quote outside
  // one opens or closes a passage.
  void Scan(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      const char following = i + 1 < bytes.size() ? bytes[i + 1] : '\0';
      if (c == '/' && following == '*') {
        block = true;
        ++i;
      } else if (c == '*' && following == '/' && block) {
        block = false;
        ++i;
      } else if (c == '`' && !block) {
        quote = !quote;
      }
    }
  }
};

const std::string& MML::processIncludes(const std::string& text) {
  sourceLines.Begin(withoutByteOrderMark(text));
  IncludeScan scan;
  scan.open.push_back(includes.inputIdentity);
  scanIncludes(scan, 0);
  return sourceLines.Text();
}

void MML::scanIncludes(IncludeScan& scan, std::size_t file) {
  // A file is not moved while others are added (MMLSourceLines).
  const std::string& text = sourceLines.FileOf(file).text;
  const auto size = static_cast<std::int64_t>(text.size());
  if (text.find(kIncludeTag) == std::string::npos) {
    sourceLines.Take(file, 0, size);
    scan.Scan(text);
    return;
  }
  std::int64_t taken = 0;
  for (std::int64_t lineStart = 0; lineStart < size;) {
    const std::size_t lineEnd = text.find('\n', static_cast<std::size_t>(lineStart));
    const std::int64_t contentEnd =
        lineEnd == std::string::npos ? size : static_cast<std::int64_t>(lineEnd);
    const std::int64_t next = lineEnd == std::string::npos ? size : contentEnd + 1;
    const std::string_view line = std::string_view(text).substr(
        static_cast<std::size_t>(lineStart), static_cast<std::size_t>(contentEnd - lineStart));
    if (!scan.inComment() && isIncludeLine(line)) {
      sourceLines.Take(file, taken, lineStart - taken);
      includeFile(scan, file, lineStart, std::string(line));
      taken = next;
      // A text included without a last line end still ends at this line's.
      const std::string& made = sourceLines.Text();
      if (lineEnd != std::string::npos && !made.empty() && made.back() != '\n') {
        sourceLines.Take(file, static_cast<std::int64_t>(lineEnd), 1);
      }
    } else {
      scan.Scan(std::string_view(text).substr(static_cast<std::size_t>(lineStart),
                                              static_cast<std::size_t>(next - lineStart)));
    }
    lineStart = next;
  }
  sourceLines.Take(file, taken, size - taken);
}

void MML::includeFile(IncludeScan& scan, std::size_t file, std::int64_t lineStart,
                      const std::string& line) {
  const auto length = static_cast<std::int64_t>(line.size());
  const std::string path = includePath(line);
  if (path.empty()) {
    includeWarning(MWarning::IncludeForm, file, lineStart, length, line);
    return;
  }
  if (!includes.read) {
    includeWarning(MWarning::IncludesNotRead, file, lineStart, length, path);
    return;
  }
  if (static_cast<std::int64_t>(scan.open.size()) > MaxIncludeDepth) {
    includeWarning(MWarning::IncludeTooDeep, file, lineStart, length, path,
                   {std::to_string(MaxIncludeDepth)});
    return;
  }
  const std::string& from = sourceLines.FileOf(file).name;
  auto [entry, fresh] = scan.found.try_emplace({from, path});
  if (fresh) entry->second = includes.read(path, from);
  const MMLIncludedFile& found = entry->second;
  switch (found.outcome) {
    case MMLIncludedFile::Outcome::NotFound:
      includeWarning(MWarning::IncludeNotFound, file, lineStart, length, path,
                     {joined(found.lookedFor)});
      return;
    case MMLIncludedFile::Outcome::Unreadable:
      includeWarning(MWarning::IncludeUnreadable, file, lineStart, length, path, {found.reason});
      return;
    case MMLIncludedFile::Outcome::Read:
      break;
  }
  if (!found.identity.empty() &&
      std::find(scan.open.begin(), scan.open.end(), found.identity) != scan.open.end()) {
    includeWarning(MWarning::IncludeCycle, file, lineStart, length, path);
    return;
  }
  std::string text = withoutByteOrderMark(found.text);
  if (static_cast<std::int64_t>(sourceLines.FileCount()) > MaxIncludedFiles ||
      static_cast<std::int64_t>(sourceLines.Text().size() + text.size()) > includedTextLimit) {
    includeWarning(MWarning::IncludeTooLarge, file, lineStart, length, path,
                   {std::to_string(MaxIncludedFiles), std::to_string(includedTextLimit)});
    return;
  }
  const std::size_t included =
      sourceLines.Include(found.name, std::move(text), file, sourceLines.In(file, lineStart));
  scan.open.push_back(found.identity);
  scanIncludes(scan, included);
  scan.open.pop_back();
}

void MML::includeWarning(std::int64_t index, std::size_t file, std::int64_t lineStart,
                         std::int64_t length, const std::string& detail,
                         const std::vector<std::string>& more) {
  if (warningRecords.size() >= MaxWarningRecords) {
    ++warningsNotStored;
    return;
  }
  MWarning::Record r;
  r.index = index;
  r.detail = detail;
  r.moreDetails = more;
  place(r, file, sourceLines.In(file, lineStart));
  const MMLSourceLines::Position end = sourceLines.In(file, lineStart + length);
  r.endLine = end.line;
  r.endColumn = end.column;
  addWarning(std::move(r));
}

}  // namespace orvello
