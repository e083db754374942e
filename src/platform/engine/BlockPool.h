// Recycled memory for the objects a world makes and frees all the time (entities, components):
// freed blocks wait in a per-thread list for the next object of their size class, so spawning
// and destroying short-lived entities does not go through the general allocator each time.
// Blocks are plain operator-new memory of the class's size rounded up to 16 bytes; sizes above
// kMaxPooledBlock and blocks beyond the bounds (per class and in all) go straight back to the
// allocator.
#pragma once

#include <cstddef>

namespace gb::detail {

constexpr size_t kMaxPooledBlock = 1024;             // bytes
constexpr size_t kMaxPooledBytesPerClass = 1 << 20;  // each size class keeps at most 1 MiB
constexpr size_t kMaxPooledBytes = 4 << 20;          // and all of them together 4 MiB

void* PoolAllocate(size_t bytes);
void PoolFree(void* block, size_t bytes) noexcept;

}  // namespace gb::detail
