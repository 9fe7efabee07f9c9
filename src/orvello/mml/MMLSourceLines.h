#pragma once
// Lines and columns of the compiler's input text, and the files it was read from.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace orvello {

// Turns a byte offset of the input into a file, a line and a column, both
// from 1; a column counts characters (UTF-8 code points; a tab is one). The
// input is one file's text, or a text whose include lines were replaced by
// the texts of the files they name: then each stretch of it is known as
// bytes of one of those files.
class MMLSourceLines {
 public:
  struct Position {
    std::int64_t line = 0;
    std::int64_t column = 0;
  };
  // A file the input was read from. File 0 is the text the compiler was
  // given; every other one was taken in by an include line of its parent.
  struct File {
    std::string name;  // as warnings name it; empty for file 0
    std::string text;
    std::size_t parent = 0;
    Position site;  // the include line's place in the parent
    std::vector<std::int64_t> lineStarts{0};
  };

  // The input is text, all of it file 0.
  void Reset(const std::string& text);
  // Starts an input made of pieces of files, file 0 being text; Take then
  // appends the pieces in order.
  void Begin(const std::string& text);
  // A file taken in by the include line at site of parent; its number.
  std::size_t Include(std::string name, std::string text, std::size_t parent, Position site);
  // Appends n bytes of the file from its byte from on to the input.
  void Take(std::size_t file, std::int64_t from, std::int64_t n);
  // The input made so far.
  const std::string& Text() const { return text; }

  std::size_t FileCount() const { return files.size(); }
  const File& FileOf(std::size_t file) const { return files[file]; }
  // The file byte pos of the input was read from.
  std::size_t FileAt(std::int64_t pos) const;
  // The place of byte pos of the input in its file.
  Position At(std::int64_t pos) const;
  // The place just after byte pos - 1 of the input, in that byte's file
  // (where a text that ends before pos ends).
  Position After(std::int64_t pos) const;
  // The place of byte offset of a file.
  Position In(std::size_t file, std::int64_t offset) const;
  // The length of the blank of one line (blank, tab, form feed, carriage
  // return, U+3000) at byte i of text; 0 where there is none.
  static std::size_t BlankAt(std::string_view text, std::size_t i);
  // Whether the bytes [from, to) are only blanks of one line; true when
  // there are none.
  bool BlanksBetween(std::int64_t from, std::int64_t to) const;

 private:
  // Input bytes from at on (up to the next piece) are the file's bytes from
  // from on.
  struct Piece {
    std::int64_t at;
    std::size_t file;
    std::int64_t from;
  };
  const Piece& pieceAt(std::int64_t pos) const;

  std::string text;
  // A deque: a file stays where it is while later ones are added. File 0
  // is there from the start, empty until a text is given.
  std::deque<File> files{File{}};
  std::vector<Piece> pieces;
};

}  // namespace orvello
