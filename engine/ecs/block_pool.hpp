#pragma once
// Memory for the world's column storage, in blocks whose sizes are powers of two.
//
// Blocks of at least kMinPooledBytes that a column lets go of are kept in a
// process-wide cache (at most kMaxCachedBytes in all) and handed to the next
// column that grows to that size, in this world or a later one. Memory the cache
// holds has been written before, so reusing it costs no page faults; a world that
// is dropped and rebuilt (a loaded snapshot, a benchmark, a new match) grows its
// columns without going back to the system. What the cache cannot hold is
// returned at once. Every block is aligned to kBlockAlign bytes.

#include <cstddef>

namespace engine_ecs::storage {

inline constexpr std::size_t kBlockAlign = 64;
inline constexpr std::size_t kMinPooledBytes = 4096;
inline constexpr std::size_t kMaxCachedBytes = std::size_t{64} << 20;

/// The smallest power of two that is at least `bytes` (and at least kBlockAlign).
std::size_t block_size_for(std::size_t bytes);

/// A block of exactly `bytes` bytes, a power of two from block_size_for.
void* acquire_block(std::size_t bytes);
/// Gives back a block acquire_block returned with the same size.
void release_block(void* block, std::size_t bytes);

/// Bytes the cache holds right now (for tests and reports).
std::size_t cached_bytes();

}  // namespace engine_ecs::storage
