// A fixed-size buffer of zero-initialised elements backed by zero pages, and the memory behind it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// An address-sanitizer build takes every buffer from the heap, where
// accesses past the end are caught; mapped memory has no guard zones.
#if defined(__SANITIZE_ADDRESS__)
#define ORVELLO_ZERO_BUFFER_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVELLO_ZERO_BUFFER_HEAP_ONLY 1
#endif
#endif

namespace orvello {

// Where the memory of zero buffers comes from. A large block comes straight
// from the system as zero pages, so taking it writes nothing, and a block
// that is never written costs no memory at all. Where the system has huge
// pages, a block of at least one is aligned to them and marked for them, so
// that touching it takes a few faults instead of one per 4 KiB. Smaller
// blocks come from the heap, zeroed.
//
// Mapped blocks of up to kKeptBlockBytes (a slice of a render: its mix, its
// lanes, a voice's scratch) are kept when given back, up to kKeptBytes in
// the process, and the next block of the same size is one of them, zeroed
// where it was written: so a render after another touches memory that is
// already there, instead of faulting fresh pages in (the system zeroing
// them) and unmapping them at its end, which stops every core the process
// runs on to flush its address translations. A kept block is handed out
// all zeros, exactly as a fresh one, and to one buffer at a time: nothing
// of one render reaches another through it. Safe on any thread.
class MZeroPages {
 public:
  // Below this size a block is taken from the heap.
  static constexpr std::size_t kMapBytes = std::size_t{64} << 10;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static constexpr std::size_t kKeptBlockBytes = std::size_t{1} << 20;
  static constexpr std::size_t kKeptBytes = std::size_t{32} << 20;

  struct Block {
    void* start = nullptr;
    std::size_t mapped = 0;  // bytes mapped from the system; 0 for heap memory
  };

  // bytes of zeros (more than zero); throws std::bad_alloc.
  static Block Take(std::size_t bytes);
  // Gives back a block of bytes that Take gave; written: whether anything
  // may have been written into it since.
  static void Give(const Block& block, std::size_t bytes, bool written) noexcept;
  // The bytes of blocks kept for reuse.
  static std::size_t KeptBytes() noexcept;
};

// A fixed-size buffer of elements that start as zero, for the large render
// buffers (MZeroPages). Whatever hands out a pointer to write through (data,
// operator[]) counts the buffer as written, so that the memory of a buffer
// that never was is given back as it is. Tasks on several threads write
// their own ranges of one buffer: the mark is atomic for them, and set
// only once, so that a hot loop asking for the pointer writes nothing shared.
// T must be a type whose all-zero bytes are the value zero.
template <typename T>
class MZeroBuffer {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  static constexpr std::size_t kMapBytes = MZeroPages::kMapBytes;
  static constexpr std::size_t kHugePage = MZeroPages::kHugePage;

  MZeroBuffer() = default;
  explicit MZeroBuffer(std::size_t n) {
    if (n == 0) return;
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    block = MZeroPages::Take(n * sizeof(T));
    count = n;
  }
  MZeroBuffer(const MZeroBuffer&) = delete;
  MZeroBuffer& operator=(const MZeroBuffer&) = delete;
  MZeroBuffer(MZeroBuffer&& o) noexcept { take(o); }
  MZeroBuffer& operator=(MZeroBuffer&& o) noexcept {
    if (this != &o) {
      release();
      take(o);
    }
    return *this;
  }
  ~MZeroBuffer() { release(); }

  T* data() noexcept {
    if (!written.load(std::memory_order_relaxed)) written.store(true, std::memory_order_relaxed);
    return elements();
  }
  const T* data() const noexcept { return elements(); }
  std::size_t size() const noexcept { return count; }
  bool empty() const noexcept { return count == 0; }
  T& operator[](std::size_t i) noexcept { return data()[i]; }
  const T& operator[](std::size_t i) const noexcept { return elements()[i]; }

 private:
  T* elements() const noexcept { return static_cast<T*>(block.start); }

  void release() noexcept {
    if (block.start != nullptr) {
      MZeroPages::Give(block, count * sizeof(T), written.load(std::memory_order_relaxed));
    }
    block = {};
    count = 0;
    written.store(false, std::memory_order_relaxed);
  }

  void take(MZeroBuffer& o) noexcept {
    block = std::exchange(o.block, {});
    count = std::exchange(o.count, 0);
    written.store(o.written.exchange(false, std::memory_order_relaxed), std::memory_order_relaxed);
  }

  MZeroPages::Block block;
  std::size_t count = 0;
  std::atomic<bool> written{false};
};

}  // namespace orvello
