// The comment pass: block comments and back-quote passages.
#include <cstddef>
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
  bool open = false;
  std::size_t commentMark = 0;  // length of out where the open comment starts
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char following = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '/' && following == '*') {
      // Comments do not nest: an inner "/*" changes nothing.
      if (!open) {
        open = true;
        commentMark = out.size();
      }
      out += "/*";
      ++i;
    } else if (c == '*' && following == '/') {
      if (open) {
        out.resize(commentMark);
        open = false;
        ++i;
      } else {
        warning(MWarning::UnopenedComment, "");
        out += c;
      }
    } else {
      out += c;
    }
  }
  if (open) {
    warning(MWarning::UnclosedComment, "");
  }

  // Back-quote passages; a last unclosed one stays.
  std::string kept;
  kept.reserve(out.size());
  bool quoted = false;
  std::size_t quoteMark = 0;
  for (const char c : out) {
    if (c == '`') {
      if (quoted) {
        kept.resize(quoteMark);
        quoted = false;
        continue;
      }
      quoted = true;
      quoteMark = kept.size();
    }
    kept += c;
  }
  string = std::move(kept);
}

}  // namespace orvello
