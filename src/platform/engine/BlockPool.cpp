#include "platform/engine/BlockPool.h"

#include <new>
#include <vector>

namespace gb::detail {

namespace {
constexpr size_t kGrain = 16;
constexpr size_t kClasses = kMaxPooledBlock / kGrain;

struct FreeBlock {
  FreeBlock* next;
};

// One list per size class. The lists are plain data, so they stay usable while the thread's
// other thread-locals and the statics are destroyed; the drainer hands what they hold back to
// the allocator when the thread ends, and from then on blocks go straight back too.
struct Pools {
  FreeBlock* head[kClasses];
  size_t count[kClasses];
  size_t bytes;  // kept in all lists
  bool drained;
};
thread_local Pools pools = {};

struct Drainer {
  bool armed = false;  // set by the first block kept, which is what makes the drainer
  ~Drainer() {
    if (!armed) return;
    for (size_t k = 0; k < kClasses; ++k)
      while (FreeBlock* b = pools.head[k]) {
        pools.head[k] = b->next;
        ::operator delete(b);
      }
    pools.drained = true;
  }
};
thread_local Drainer drainer;

size_t ClassOf(size_t bytes) {
  return (bytes + kGrain - 1) / kGrain - 1;
}
// Under AddressSanitizer every block goes straight to the allocator, so a use after free of an
// entity or a component is still caught there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooling = false;
#else
constexpr bool kPooling = true;
#endif
}  // namespace

void* PoolAllocate(size_t bytes) {
  if (!kPooling || bytes == 0 || bytes > kMaxPooledBlock) return ::operator new(bytes);
  const size_t k = ClassOf(bytes);
  if (FreeBlock* b = pools.head[k]) {
    pools.head[k] = b->next;
    --pools.count[k];
    pools.bytes -= (k + 1) * kGrain;
    return b;
  }
  return ::operator new((k + 1) * kGrain);
}

void PoolFree(void* block, size_t bytes) noexcept {
  if (!block) return;
  if (!kPooling || bytes == 0 || bytes > kMaxPooledBlock) return ::operator delete(block);
  const size_t k = ClassOf(bytes);
  const size_t size = (k + 1) * kGrain;
  if (pools.drained || (pools.count[k] + 1) * size > kMaxPooledBytesPerClass ||
      pools.bytes + size > kMaxPooledBytes) {
    ::operator delete(block);
    return;
  }
  drainer.armed = true;
  FreeBlock* b = static_cast<FreeBlock*>(block);
  b->next = pools.head[k];
  pools.head[k] = b;
  ++pools.count[k];
  pools.bytes += size;
}

}  // namespace gb::detail
