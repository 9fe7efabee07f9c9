// How the compiler is given the files that a piece's #INCLUDE lines name.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvello {

// What looking for an included file gave.
struct MMLIncludedFile {
  enum class Outcome {
    Read,        // text holds the file's text
    NotFound,    // no file of that path: lookedFor lists the places tried
    Unreadable,  // found but not read: reason says why
  };
  Outcome outcome = Outcome::NotFound;
  // The file as warnings name it (a path that opens it from where the
  // program runs), and what tells it from every other file however it is
  // named (two paths to one file give the same identity).
  std::string name;
  std::string identity;
  // Each line ends with "\n", as the compiler's input does.
  std::string text;
  std::vector<std::string> lookedFor;
  std::string reason;
};

// Where the files of include lines come from: the program's folders, the
// page's examples and opened files. Without a reader, no include line is
// read (each one a warning).
struct MMLIncludes {
  // The file an include line names: path as written, from the file that
  // holds the line (its name as this reader gave it; empty for the input).
  std::function<MMLIncludedFile(const std::string& path, const std::string& from)> read;
  // The identity of the input's own file (empty when it has none, as for
  // standard input), so that a file that includes itself is seen.
  std::string inputIdentity;
};

}  // namespace orvello
