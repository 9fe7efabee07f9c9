// A fixed-size buffer of zero-initialised elements backed by zero pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#endif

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

// A fixed-size buffer of elements that start as zero, for the large render
// buffers. A large buffer comes straight from the system as zero pages, so
// making it writes nothing, and a buffer that is never written (a pipe or a
// sync source no track uses) costs no memory at all. Where the system has
// huge pages, a buffer of at least one is aligned to them and marked for
// them, so that touching it takes a few faults instead of one per 4 KiB.
// T must be a type whose all-zero bytes are the value zero.
template <typename T>
class MZeroBuffer {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  // Below this size the buffer is taken from the heap, zeroed.
  static constexpr std::size_t kMapBytes = std::size_t{64} << 10;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  MZeroBuffer() = default;
  explicit MZeroBuffer(std::size_t n) { allocate(n); }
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

  T* data() noexcept { return elements; }
  const T* data() const noexcept { return elements; }
  std::size_t size() const noexcept { return count; }
  bool empty() const noexcept { return count == 0; }
  T& operator[](std::size_t i) noexcept { return elements[i]; }
  const T& operator[](std::size_t i) const noexcept { return elements[i]; }

 private:
  void allocate(std::size_t n) {
    if (n == 0) return;
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
#if (defined(__unix__) || defined(__APPLE__)) && !defined(ORVELLO_ZERO_BUFFER_HEAP_ONLY)
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kMapBytes) {
      // Room to move the start to a huge-page boundary; the slack at both
      // ends is given back at once.
      const bool huge = bytes >= kHugePage;
      const std::size_t span = huge ? bytes + kHugePage : bytes;
      void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      auto* base = static_cast<unsigned char*>(p);
      unsigned char* start = base;
      if (huge) {
        const auto addr = reinterpret_cast<std::uintptr_t>(base);
        start = base + ((kHugePage - addr % kHugePage) % kHugePage);
        const std::size_t head = static_cast<std::size_t>(start - base);
        if (head > 0) ::munmap(base, head);
        const std::size_t kept = roundToPage(bytes);
        if (span - head > kept) ::munmap(start + kept, span - head - kept);
#if defined(MADV_HUGEPAGE)
        ::madvise(start, kept, MADV_HUGEPAGE);  // only advice: a refusal is harmless
#endif
        mappedBytes = kept;
      } else {
        mappedBytes = span;
      }
      elements = reinterpret_cast<T*>(start);
      count = n;
      return;
    }
#endif
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    elements = static_cast<T*>(p);
    count = n;
  }

#if defined(__unix__) || defined(__APPLE__)
  static std::size_t roundToPage(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
  }
#endif

  void release() noexcept {
    if (elements == nullptr) return;
#if defined(__unix__) || defined(__APPLE__)
    if (mappedBytes > 0) {
      ::munmap(static_cast<void*>(elements), mappedBytes);
    } else {
      std::free(elements);
    }
#else
    std::free(elements);
#endif
    elements = nullptr;
    count = 0;
    mappedBytes = 0;
  }

  void take(MZeroBuffer& o) noexcept {
    elements = std::exchange(o.elements, nullptr);
    count = std::exchange(o.count, 0);
    mappedBytes = std::exchange(o.mappedBytes, 0);
  }

  T* elements = nullptr;
  std::size_t count = 0;
  std::size_t mappedBytes = 0;  // bytes mapped from the system; 0 for heap memory
};

}  // namespace orvello
