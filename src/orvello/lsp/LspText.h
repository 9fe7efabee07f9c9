// A document's text as an editor addresses it: lines, UTF-16 positions, the compiler's columns, edits.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvello {

// A place as the protocol counts it: line from 0, character in UTF-16 code
// units from 0.
struct LspPosition {
  std::int64_t line = 0;
  std::int64_t character = 0;
  bool operator==(const LspPosition&) const = default;
};

struct LspRange {
  LspPosition start;
  LspPosition end;
  bool operator==(const LspRange&) const = default;
};

// The text of one document, with the start of each line, so that a byte
// offset, a protocol position and the compiler's line and column (from 1,
// in characters) convert into each other. A line ends at "\n" (a "\r"
// before it belongs to the break); bytes that are not UTF-8 count as one
// character each, as the compiler counts them.
class LspText {
 public:
  explicit LspText(std::string text = "");

  const std::string& Text() const { return text; }
  std::int64_t Lines() const { return static_cast<std::int64_t>(lineStarts.size()); }
  // The byte offset of a position (clamped into its line and the text).
  std::size_t Offset(LspPosition p) const;
  LspPosition PositionOf(std::size_t offset) const;
  // The compiler's place (line and column from 1; 0 for unknown) as a
  // position; a leading byte-order mark is no character of the piece.
  LspPosition FromCompiler(std::int64_t line, std::int64_t column) const;
  // The compiler's place of a byte offset: line and column from 1.
  std::pair<std::int64_t, std::int64_t> CompilerPlace(std::size_t offset) const;
  // Replaces the range by replacement (an edit of the protocol's
  // incremental sync).
  void Replace(const LspRange& range, const std::string& replacement);
  // The bytes of one line without its break.
  std::string LineText(std::int64_t line) const;

 private:
  void index();
  std::string text;
  std::vector<std::size_t> lineStarts;
};

}  // namespace orvello
