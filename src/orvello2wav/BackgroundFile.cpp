// A file written on a thread of its own, in large pieces.
#include "orvello2wav/BackgroundFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvello {

// Writes bytes to a descriptor, directly at first and later through a worker thread. Write offers
// its data to skipZeros, then either writes it through or gathers it in filling, which handOff
// queues for run. The mutex guards the queue, the spare buffers, the flags and the failure text
// shared with the worker; one condition variable signals both directions. Seek and Close drain the
// queue before they touch the descriptor, so its offset is never moved by two threads at once.
std::string BackgroundFile::WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string("write: ") + std::strerror(errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return "";
}

BackgroundFile::BackgroundFile(int descriptor) : fd(descriptor) {}

// The error text of Close is dropped here; a caller that wants it must call Close itself.
BackgroundFile::~BackgroundFile() { Close(); }

void BackgroundFile::run() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    // Stopping alone does not end the loop: pieces still queued are written first.
    changed.wait(lock, [this] { return stopping || !queue.empty(); });
    if (queue.empty()) return;  // stopping, with everything written
    Piece piece = std::move(queue.front());
    queue.pop_front();
    // Set under the same lock as the pop, or drain could see an empty queue while this piece is
    // still unwritten.
    writing = true;
    lock.unlock();
    std::string error;
    if (piece.skip > 0) {
      if (::lseek(fd, static_cast<off_t>(piece.skip), SEEK_CUR) < 0) {
        error = std::string("seek: ") + std::strerror(errno);
      }
    } else {
      error = WriteAll(fd, piece.bytes.data(), piece.bytes.size());
      piece.bytes.clear();
    }
    lock.lock();
    writing = false;
    if (!error.empty() && failure.empty()) failure = std::move(error);
    // The cleared buffer keeps its capacity, so handOff can reuse it without allocating.
    if (piece.skip == 0) spare.push_back(std::move(piece.bytes));
    changed.notify_all();
  }
}

void BackgroundFile::handOff(std::unique_lock<std::mutex>& lock) {
  if (filling.empty()) return;
  // Bounds the backlog to 4 pieces of 256 KiB, 1 MiB in the queue.
  changed.wait(lock, [this] { return queue.size() < kPiecesAhead; });
  queue.push_back(Piece{std::move(filling), 0});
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
  handOff(lock);
  changed.wait(lock, [this] { return queue.empty() && !writing; });
}

std::string BackgroundFile::takeFailure() {
  std::string f = std::move(failure);
  failure.clear();
  return f;
}

bool BackgroundFile::skipZeros(const void* data, std::size_t size) {
  // After a seek back, zeros must really be written, since they replace bytes already there.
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
    // Bytes gathered earlier must enter the queue before the skip, or they would land after the
    // hole.
    handOff(lock);
    changed.wait(lock, [this] { return queue.size() < kPiecesAhead; });
    queue.push_back(Piece{{}, static_cast<std::int64_t>(size)});
    changed.notify_all();
  }
  position += static_cast<std::int64_t>(size);
  length = position;
  holeAtEnd = true;
  return true;
}

std::string BackgroundFile::Write(const void* data, std::size_t size) {
  if (closed) return "write: the file is closed";
  if (skipZeros(data, size)) {
    if (!worker.joinable()) return "";
    std::unique_lock<std::mutex> lock(mutex);
    return takeFailure();
  }
  position += static_cast<std::int64_t>(size);
  if (position >= length) {
    length = position;
    holeAtEnd = false;
  }
  if (!worker.joinable()) {
    // Exactly 1 MiB in total still goes out directly; the write that would pass it goes whole to
    // the worker.
    if (direct + size <= kDirectBytes) {
      direct += size;
      return WriteAll(fd, data, size);
    }
    filling.reserve(kPieceBytes);
    worker = std::thread([this] { run(); });
  }
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::unique_lock<std::mutex> lock(mutex);
  while (size > 0) {
    const std::size_t n = std::min(size, kPieceBytes - filling.size());
    filling.insert(filling.end(), p, p + n);
    p += n;
    size -= n;
    if (filling.size() == kPieceBytes) handOff(lock);
  }
  return takeFailure();
}

std::string BackgroundFile::Seek(std::int64_t offset) {
  if (closed) return "seek: the file is closed";
  std::unique_lock<std::mutex> lock(mutex);
  if (worker.joinable()) drain(lock);
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return std::string("seek: ") + std::strerror(errno);
  }
  position = offset;
  return "";
}

std::string BackgroundFile::Close() {
  if (closed) return "";
  closed = true;
  std::string error;
  if (worker.joinable()) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      drain(lock);
      stopping = true;
      changed.notify_all();
      error = takeFailure();
    }
    // Joined only after the lock is released, because run needs the mutex to wake and return.
    worker.join();
  }
  // Seeking past the end does not lengthen a file, so a trailing hole exists only once the length
  // is set.
  if (holeAtEnd && ::ftruncate(fd, static_cast<off_t>(length)) != 0 && error.empty()) {
    error = std::string("setting the length: ") + std::strerror(errno);
  }
  if (::close(fd) != 0 && error.empty()) error = std::string("close: ") + std::strerror(errno);
  return error;
}

}  // namespace orvello
