/*
 * Serves power-of-two blocks from free lists, one per size exponent, falling back to the aligned
 * heap. Callers round with block_size_for, then pass that same size to acquire_block and
 * release_block, since a block carries no record of it. One mutex guards the lists and their byte
 * total.
 */
#include "engine/ecs/block_pool.hpp"

#include <array>
#include <bit>
#include <mutex>
#include <new>
#include <vector>

#include "engine/core/panic.hpp"

namespace engine_ecs::storage {

namespace {

constexpr std::size_t kClasses = 48;

struct Cache {
    std::mutex mutex;
    std::array<std::vector<void*>, kClasses> free;
    std::size_t bytes = 0;
};

// Never destroyed: a world that outlives static destruction still returns its blocks.
Cache& cache() {
    static Cache* const instance = new Cache();
    return *instance;
}

// Exact only for powers of two: 4096 gives 12, but 4097 would give 0.
std::size_t class_of(std::size_t bytes) {
    return static_cast<std::size_t>(std::countr_zero(bytes));
}

void* fresh(std::size_t bytes) {
    return ::operator new (bytes, std::align_val_t{kBlockAlign});
}

void give_back(void* block) {
    ::operator delete (block, std::align_val_t{kBlockAlign});
}

}  // namespace

std::size_t block_size_for(std::size_t bytes) {
    // Keeps class_of inside the array, since 2^47 maps to 47, the last index.
    if (bytes > (std::size_t{1} << (kClasses - 1)))
        engine_core::panic("a column block stays below the largest size class");
    return std::bit_ceil(bytes < kBlockAlign ? kBlockAlign : bytes);
}

void* acquire_block(std::size_t bytes) {
    if (bytes >= kMinPooledBytes) {
        Cache& c = cache();
        const std::lock_guard lock(c.mutex);
        std::vector<void*>& list = c.free[class_of(bytes)];
        if (!list.empty()) {
            void* block = list.back();
            list.pop_back();
            c.bytes -= bytes;
            return block;
        }
    }
    // The lock is already released here, so a slow allocation holds up no other thread.
    return fresh(bytes);
}

void release_block(void* block, std::size_t bytes) {
    if (block == nullptr) return;
    if (bytes >= kMinPooledBytes) {
        Cache& c = cache();
        const std::lock_guard lock(c.mutex);
        // A block that fills the cache exactly is still kept.
        if (c.bytes + bytes <= kMaxCachedBytes) {
            c.free[class_of(bytes)].push_back(block);
            c.bytes += bytes;
            return;
        }
    }
    give_back(block);
}

std::size_t cached_bytes() {
    Cache& c = cache();
    const std::lock_guard lock(c.mutex);
    return c.bytes;
}

}  // namespace engine_ecs::storage
