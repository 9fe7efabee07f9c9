// A file written on a thread of its own, in large pieces.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvello {

// The file system's work for a long piece (taking tens of megabytes into the
// page cache) cost as much as rendering it; done here, it overlaps the
// render. The first megabyte is written at once, as it comes (a short file
// is not worth a thread); after it, writes are gathered into pieces and
// handed to the thread, and a call waits only while the thread is several
// pieces behind. Each call returns an error text, empty on success.
//
// The first failed write ends the writing: nothing after it is written, so
// no later byte lands in the wrong place and the file is never extended
// past what it holds. That failure comes back from that write, or (from the
// thread) from a later Write or Close, and from every Write after it; only a
// write inside the bytes stored before it (a header's sizes) is still made.
// Offsets count from the descriptor's position when it was handed over.
//
// A write of a page or more of zero bytes at the end of the file (the
// silence of a piece) moves past them instead, leaving a hole, which reads
// as the same zeros; the close sets the length over a hole at the end.
class BackgroundFile {
 public:
  // Takes over the open descriptor fd.
  explicit BackgroundFile(int fd);
  // Closes the file if Close was not called.
  ~BackgroundFile();
  BackgroundFile(const BackgroundFile&) = delete;
  BackgroundFile& operator=(const BackgroundFile&) = delete;

  std::string Write(const void* data, std::size_t size);
  // Moves to offset once everything before is written.
  std::string Seek(std::int64_t offset);
  // The bytes the file holds as they were written, once everything handed
  // over is written: all of them, or after a failure those before it.
  std::int64_t Stored();
  // Cuts the file to its first length bytes, at most the bytes stored.
  std::string Truncate(std::int64_t length);
  // Writes what is left, ends the thread and closes the descriptor (a file
  // that a write failed in cut to the bytes stored); later calls do nothing.
  std::string Close();

  // Writes all of data to fd, as the thread does (and a stream's writer);
  // done counts the bytes written, up to a failure.
  static std::string WriteAll(int fd, const void* data, std::size_t size, std::size_t& done);

 private:
  static constexpr std::size_t kDirectBytes = std::size_t{1} << 20;
  static constexpr std::size_t kPieceBytes = std::size_t{256} << 10;
  static constexpr std::size_t kPiecesAhead = 4;
  static constexpr std::size_t kHoleBytes = 4096;

  // Bytes for the thread to write at offset, or (bytes empty) a stretch to
  // move past.
  struct Piece {
    std::vector<std::uint8_t> bytes;
    std::int64_t skip = 0;
    std::int64_t offset = 0;
  };

  // Moves past size zero bytes at the end of the file; false where the
  // bytes are not all zero or not at the end.
  bool skipZeros(const void* data, std::size_t size);

  // Hands the piece being filled to the thread.
  void handOff(std::unique_lock<std::mutex>& lock);
  // Waits until the thread has written everything handed to it.
  void drain(std::unique_lock<std::mutex>& lock);
  // Notes the first failure: a write at offset failed after done bytes.
  void fail(std::int64_t offset, std::size_t done, std::string error);
  void run();

  int fd;
  std::int64_t origin;
  bool closed = false;
  std::size_t direct = 0;  // bytes written before the thread started
  std::int64_t position = 0;  // where the next write goes
  std::int64_t length = 0;    // of the file as written, holes included
  bool holeAtEnd = false;     // the file ends in a hole: its length is set at the close
  std::vector<std::uint8_t> filling;
  std::int64_t fillingOffset = 0;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Piece> queue;
  std::vector<std::vector<std::uint8_t>> spare;
  bool writing = false;  // the thread holds a piece
  bool stopping = false;
  // The first failure, and the bytes stored before it.
  std::string failure;
  std::int64_t stored = 0;
  std::thread worker;  // started when the first megabyte is written
};

}  // namespace orvello
