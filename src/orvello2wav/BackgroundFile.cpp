// A file written on a thread of its own, in large pieces.
#include "orvello2wav/BackgroundFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvello {

namespace {

// Writes a descriptor's bytes in order, at first on the caller's thread and later through a worker
// fed from a bounded queue. Write gathers bytes in filling, handOff queues them, and run writes
// them and gives the emptied buffers back through spare. The mutex guards the queue, the spare
// buffers and the failure; one condition variable serves both threads. The descriptor's offset is
// shared too, so the caller drains the queue before it touches the descriptor itself.
std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::string BackgroundFile::WriteAll(int fd, const void* data, std::size_t size,
                                     std::size_t& done) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  done = 0;
  while (done < size) {
    // write may take fewer bytes than asked, so the loop goes on from done. On an error done keeps
    // what went in before it, which fail needs to work out stored.
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("write");
    }
    done += static_cast<std::size_t>(n);
  }
  return "";
}

// On a pipe lseek returns -1, which max turns into 0. Seeks and truncations to an offset add
// origin, so a descriptor handed over at byte 100 keeps its first 100 bytes.
BackgroundFile::BackgroundFile(int descriptor)
    : fd(descriptor), origin(std::max<std::int64_t>(::lseek(descriptor, 0, SEEK_CUR), 0)) {}

// The error text is lost here; a caller that must know of a late failure calls Close itself.
BackgroundFile::~BackgroundFile() { Close(); }

// Called with the mutex held. A piece at 1048576 that fails after 1000 bytes sets stored to
// 1049576; later failures leave that as it is.
void BackgroundFile::fail(std::int64_t offset, std::size_t done, std::string error) {
  if (!failure.empty()) return;
  failure = std::move(error);
  stored = offset + static_cast<std::int64_t>(done);
}

void BackgroundFile::run() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    changed.wait(lock, [this] { return stopping || !queue.empty(); });
    if (queue.empty()) return;  // stopping, with everything written
    Piece piece = std::move(queue.front());
    queue.pop_front();
    // After a failure the pieces are dropped: nothing lands past it.
    if (failure.empty()) {
      // The piece has left the queue but is not yet in the file. Without this flag drain would see
      // an empty queue and return too early. The lock is let go for the system call, so the caller
      // can go on filling.
      writing = true;
      lock.unlock();
      std::string error;
      std::size_t done = 0;
      if (piece.skip > 0) {
        // A relative move is enough, as the descriptor already stands at the end of the piece
        // before.
        if (::lseek(fd, static_cast<off_t>(piece.skip), SEEK_CUR) < 0) error = SystemError("seek");
      } else {
        error = WriteAll(fd, piece.bytes.data(), piece.bytes.size(), done);
      }
      lock.lock();
      writing = false;
      if (!error.empty()) fail(piece.offset, done, std::move(error));
    }
    if (piece.skip == 0) {
      // clear keeps the capacity, so handOff can reuse the buffer without allocating.
      piece.bytes.clear();
      spare.push_back(std::move(piece.bytes));
    }
    // Wakes a caller waiting for room as well as one waiting in drain. Dropped pieces get here
    // too, so neither waits for ever after a failure.
    changed.notify_all();
  }
}

void BackgroundFile::handOff(std::unique_lock<std::mutex>& lock) {
  if (filling.empty()) return;
  // At most 4 pieces of 256 KiB wait, 1 MiB, which bounds the memory when the disk is slow.
  changed.wait(lock, [this] { return queue.size() < kPiecesAhead; });
  queue.push_back(Piece{std::move(filling), 0, fillingOffset});
  // The size is read from the queued piece because filling has been moved from; the lock keeps the
  // worker from taking it first.
  fillingOffset += static_cast<std::int64_t>(queue.back().bytes.size());
  if (!spare.empty()) {
    filling = std::move(spare.back());
    spare.pop_back();
  } else {
    filling = {};
    filling.reserve(kPieceBytes);
  }
  changed.notify_all();
}

void BackgroundFile::drain(std::unique_lock<std::mutex>& lock) {
  // Without a worker each write was made before its call returned, so nothing is pending.
  if (!worker.joinable()) return;
  handOff(lock);
  changed.wait(lock, [this] { return queue.empty() && !writing; });
}

bool BackgroundFile::skipZeros(const void* data, std::size_t size) {
  // Before the end there may be older bytes, which a move would leave standing instead of zeros.
  if (size < kHoleBytes || position < length) return false;
  // Sound gives itself away in the first word or so.
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= size; i += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, p + i, sizeof word);
    if (word != 0) return false;
  }
  for (; i < size; ++i) {
    if (p[i] != 0) return false;
  }
  if (!worker.joinable()) {
    if (::lseek(fd, static_cast<off_t>(size), SEEK_CUR) < 0) return false;  // written instead
  } else {
    std::unique_lock<std::mutex> lock(mutex);
    // The bytes gathered so far come before the hole and must be queued first. That may fill the
    // queue, hence the second wait.
    handOff(lock);
    changed.wait(lock, [this] { return queue.size() < kPiecesAhead; });
    queue.push_back(Piece{{}, static_cast<std::int64_t>(size), position});
    fillingOffset = position + static_cast<std::int64_t>(size);
    changed.notify_all();
  }
  position += static_cast<std::int64_t>(size);
  length = position;
  holeAtEnd = true;
  return true;
}

std::string BackgroundFile::Write(const void* data, std::size_t size) {
  if (closed) return "write: the file is closed";
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (!failure.empty()) {
      // With 1000 bytes stored, 4 bytes at 40 are written, but 4 bytes at 998 would end at 1002
      // and are refused.
      if (position + static_cast<std::int64_t>(size) > stored) return failure;
      // Inside what the file holds: written in place, at once.
      drain(lock);
      std::size_t done = 0;
      const std::string error = WriteAll(fd, data, size, done);
      position += static_cast<std::int64_t>(done);
      return error;
    }
  }
  if (skipZeros(data, size)) {
    std::unique_lock<std::mutex> lock(mutex);
    return failure;
  }
  const std::int64_t at = position;
  position += static_cast<std::int64_t>(size);
  if (position >= length) {
    length = position;
    holeAtEnd = false;
  }
  if (!worker.joinable()) {
    // A write that would cross the limit goes to the worker whole: after 1000000 direct bytes,
    // 100000 more exceed 1048576 and start it.
    if (direct + size <= kDirectBytes) {
      direct += size;
      std::size_t done = 0;
      std::string error = WriteAll(fd, data, size, done);
      if (!error.empty()) {
        std::unique_lock<std::mutex> lock(mutex);
        fail(at, done, error);
      }
      return error;
    }
    filling.reserve(kPieceBytes);
    // Set before the thread exists, so no lock is needed yet.
    fillingOffset = at;
    worker = std::thread([this] { run(); });
  }
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::unique_lock<std::mutex> lock(mutex);
  while (size > 0) {
    const std::size_t n = std::min(size, kPieceBytes - filling.size());
    filling.insert(filling.end(), p, p + n);
    p += n;
    size -= n;
    // Only full pieces go out here; a remainder stays in filling until a later Write or drain.
    if (filling.size() == kPieceBytes) handOff(lock);
  }
  return failure;
}

std::string BackgroundFile::Seek(std::int64_t offset) {
  if (closed) return "seek: the file is closed";
  std::unique_lock<std::mutex> lock(mutex);
  drain(lock);
  if (::lseek(fd, static_cast<off_t>(origin + offset), SEEK_SET) < 0) return SystemError("seek");
  position = offset;
  fillingOffset = offset;
  return "";
}

std::int64_t BackgroundFile::Stored() {
  std::unique_lock<std::mutex> lock(mutex);
  if (!closed) drain(lock);
  return failure.empty() ? length : stored;
}

std::string BackgroundFile::Truncate(std::int64_t to) {
  if (closed) return "truncate: the file is closed";
  std::unique_lock<std::mutex> lock(mutex);
  drain(lock);
  // The limit keeps ftruncate from lengthening the file.
  to = std::min(to, failure.empty() ? length : stored);
  if (::ftruncate(fd, static_cast<off_t>(origin + to)) != 0) return SystemError("truncate");
  length = to;
  stored = std::min(stored, to);
  holeAtEnd = false;
  return "";
}

std::string BackgroundFile::Close() {
  if (closed) return "";
  // Set first, so that the destructor or a second Close returns at once and the descriptor is
  // closed only once.
  closed = true;
  if (worker.joinable()) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      drain(lock);
      // Set after the drain and under the lock; the worker then wakes to an empty queue and
      // returns, and join can finish.
      stopping = true;
      changed.notify_all();
    }
    worker.join();
  }
  std::string error = failure;
  // A hole at the end gets its length; a file a write failed in ends where
  // the bytes written before the failure do.
  const bool failed = !failure.empty();
  const std::int64_t end = origin + (failed ? stored : length);
  // The length is set while the descriptor is still open. An earlier write failure stays the
  // reported error, since it is the cause.
  if ((holeAtEnd || failed) && ::ftruncate(fd, static_cast<off_t>(end)) != 0 && error.empty()) {
    error = SystemError("setting the length");
  }
  if (::close(fd) != 0 && error.empty()) error = SystemError("close");
  return error;
}

}  // namespace orvello
