// The memory of zero buffers: zero pages, the heap for small blocks, and the blocks kept for reuse.
#include "orvello/mzerobuffer/MZeroBuffer.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if (defined(__unix__) || defined(__APPLE__)) && !defined(ORVELLO_ZERO_BUFFER_HEAP_ONLY)
#define ORVELLO_ZERO_BUFFER_MAPPED 1
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orvello {

namespace {

#if defined(ORVELLO_ZERO_BUFFER_MAPPED)

std::size_t roundToPage(std::size_t bytes) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

MZeroPages::Block map(std::size_t bytes) {
  // Room to move the start to a huge-page boundary; the slack at both ends
  // is given back at once.
  const bool huge = bytes >= MZeroPages::kHugePage;
  const std::size_t span = huge ? bytes + MZeroPages::kHugePage : bytes;
  void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  if (!huge) return {p, span};
  auto* base = static_cast<unsigned char*>(p);
  const auto addr = reinterpret_cast<std::uintptr_t>(base);
  unsigned char* start =
      base + ((MZeroPages::kHugePage - addr % MZeroPages::kHugePage) % MZeroPages::kHugePage);
  const std::size_t head = static_cast<std::size_t>(start - base);
  if (head > 0) ::munmap(base, head);
  const std::size_t kept = roundToPage(bytes);
  if (span - head > kept) ::munmap(start + kept, span - head - kept);
#if defined(MADV_HUGEPAGE)
  ::madvise(start, kept, MADV_HUGEPAGE);  // only advice: a refusal is harmless
#endif
  return {start, kept};
}

// The blocks given back for reuse, the latest last.
struct Kept {
  MZeroPages::Block block;
  std::size_t bytes;
  bool written;
};

class Store {
 public:
  bool Take(std::size_t bytes, Kept& out) {
    const std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t i = blocks.size(); i-- > 0;) {
      if (blocks[i].bytes != bytes) continue;
      out = blocks[i];
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
      total -= out.block.mapped;
      return true;
    }
    return false;
  }

  bool Keep(const Kept& k) noexcept {
    const std::lock_guard<std::mutex> lock(mutex);
    if (total + k.block.mapped > MZeroPages::kKeptBytes || blocks.size() == blocks.capacity()) {
      return false;
    }
    blocks.push_back(k);
    total += k.block.mapped;
    return true;
  }

  std::size_t Total() noexcept {
    const std::lock_guard<std::mutex> lock(mutex);
    return total;
  }

  Store() { blocks.reserve(MZeroPages::kKeptBytes / MZeroPages::kMapBytes); }

 private:
  std::mutex mutex;
  std::vector<Kept> blocks;  // never grows past its first capacity: Keep cannot throw
  std::size_t total = 0;
};

// Never destroyed: buffers may be given back while the process ends.
Store& store() {
  static Store* const s = new Store;
  return *s;
}

#endif

}  // namespace

MZeroPages::Block MZeroPages::Take(std::size_t bytes) {
#if defined(ORVELLO_ZERO_BUFFER_MAPPED)
  if (bytes >= kMapBytes) {
    if (bytes <= kKeptBlockBytes) {
      Kept k;
      if (store().Take(bytes, k)) {
        if (k.written) std::memset(k.block.start, 0, bytes);
        return k.block;
      }
    }
    return map(bytes);
  }
#endif
  void* p = std::calloc(bytes, 1);
  if (p == nullptr) throw std::bad_alloc();
  return {p, 0};
}

void MZeroPages::Give(const Block& block, std::size_t bytes, bool written) noexcept {
#if defined(ORVELLO_ZERO_BUFFER_MAPPED)
  if (block.mapped > 0) {
    if (bytes <= kKeptBlockBytes && store().Keep({block, bytes, written})) return;
    ::munmap(block.start, block.mapped);
    return;
  }
#else
  (void)bytes;
  (void)written;
#endif
  std::free(block.start);
}

std::size_t MZeroPages::KeptBytes() noexcept {
#if defined(ORVELLO_ZERO_BUFFER_MAPPED)
  return store().Total();
#else
  return 0;
#endif
}

}  // namespace orvello
