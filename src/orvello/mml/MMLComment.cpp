// The comment pass: block comments and back-quote passages.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "orvello/mml/MML.h"
#include "orvello/mwarning/MWarning.h"

namespace orvello {

void MML::processComment(const std::string& text) {
  // Scan the original text and copy what survives: a removed comment never
  // joins its neighbours into a new comment mark, because the characters
  // before it have been scanned already.
  std::string out;
  out.reserve(text.size());
  MMLOriginMap outMap;
  const auto at = [](std::size_t i) { return MMLOrigin{static_cast<std::uint32_t>(i), 0}; };
  bool open = false;
  std::size_t commentMark = 0;  // length of out where the open comment starts
  std::size_t commentStart = 0;  // where it starts in text
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char following = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '/' && following == '*') {
      // Comments do not nest: an inner "/*" changes nothing.
      if (!open) {
        open = true;
        commentMark = out.size();
        commentStart = i;
      }
      out += "/*";
      outMap.Append(at(i), 2);
      ++i;
    } else if (c == '*' && following == '/') {
      if (open) {
        out.resize(commentMark);
        outMap.Truncate(static_cast<std::int64_t>(commentMark));
        open = false;
        ++i;
      } else {
        warning(MWarning::UnopenedComment, "", at(i));
        foldWarnings(at(i), 2);  // the marks stay; this warning speaks for them
        out += c;
        outMap.Append(at(i), 1);
      }
    } else {
      out += c;
      outMap.Append(at(i), 1);
    }
  }
  if (open) {
    // Its text stays in place and plays: the warning speaks for all of it.
    const MMLSourceLines::Position opened = sourceLines.At(static_cast<std::int64_t>(commentStart));
    warning(MWarning::CommentNeverClosed,
            std::to_string(opened.line) + ":" + std::to_string(opened.column), at(commentStart),
            static_cast<std::int64_t>(text.size() - commentStart));
    foldWarningsFrom(static_cast<std::uint32_t>(commentStart));
  }

  // Back-quote passages; a last unclosed one stays.
  std::string kept;
  kept.reserve(out.size());
  MMLOriginMap keptMap;
  bool quoted = false;
  std::size_t quoteMark = 0;
  std::size_t i = 0;
  while (i < out.size()) {
    // The run up to the next back quote is copied as it is.
    const std::size_t mark = std::min(out.find('`', i), out.size());
    kept.append(out, i, mark - i);
    keptMap.AppendFrom(outMap, static_cast<std::int64_t>(i), static_cast<std::int64_t>(mark - i));
    i = mark;
    if (i == out.size()) break;
    if (quoted) {
      kept.resize(quoteMark);
      keptMap.Truncate(static_cast<std::int64_t>(quoteMark));
      quoted = false;
    } else {
      quoted = true;
      quoteMark = kept.size();
      kept += '`';
      keptMap.AppendFrom(outMap, static_cast<std::int64_t>(i), 1);
    }
    ++i;
  }
  string = std::move(kept);
  origins = std::move(keptMap);
}

}  // namespace orvello
