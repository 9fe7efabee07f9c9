// A FLAC stream's metadata on its way to the file, with entries added to its Vorbis comment block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvello {

// Takes an encoder's bytes in order. The metadata at the stream's start
// ("fLaC" and its blocks, up to the one marked last) is held until it is
// whole, then handed on with the entries added to its Vorbis comment block;
// every byte after it is handed on as it comes.
// What the stream holds after the metadata lies further on in the file by
// the bytes added (InFile).
class FlacComments {
 public:
  explicit FlacComments(std::vector<std::string> entries);

  // The pieces to write now, in order: none while the metadata is not
  // whole; the metadata, then what came after it in the same write.
  std::vector<std::string> Add(const void* data, std::size_t size);
  // Where a position in the encoder's stream lies in the file.
  std::int64_t InFile(std::int64_t position) const;

 private:
  // The metadata with the entries added, or as it is where it cannot be
  // read as FLAC metadata.
  std::string withEntries() const;

  std::vector<std::string> entries;
  std::string held;
  bool whole = false;
  std::int64_t metadataEnd = 0;
  std::int64_t added = 0;
};

}  // namespace orvello
