// Finding the files that a piece's #INCLUDE lines name, on the file system.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "orvello/mml/MMLIncludes.h"

namespace orvello {

// Looks for an included file in the folder of the file that includes it
// (for standard input, the working folder), then in each --include-dir
// folder in turn, and reads it as the input is read.
class IncludeFiles {
 public:
  // Reads the file at path into text; empty when it was read, else why not.
  using ReadFile = std::function<std::string(const std::string& path, std::string& text)>;

  // input: the input's name as given ("-" for standard input).
  IncludeFiles(std::string input, std::vector<std::string> folders, ReadFile read);

  // For the compiler: reads through this object, which must outlive it.
  MMLIncludes Includes();
  // Every path looked at, found or not, each once: what a watch must see
  // change.
  const std::vector<std::string>& LookedAt() const { return lookedAt; }

 private:
  MMLIncludedFile find(const std::string& path, const std::string& from);

  std::string input;
  std::vector<std::string> folders;
  ReadFile read;
  std::vector<std::string> lookedAt;
};

}  // namespace orvello
