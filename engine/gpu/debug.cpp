/*
 * Keeps two process-wide atomic counters, reports seen and reports excused, and derives the
 * unexcused number on request.
 */
#include "engine/gpu/debug.hpp"

#include <atomic>

namespace engine_gpu::debug {

namespace {
std::atomic<std::uint64_t> g_count{0};
std::atomic<std::uint64_t> g_excused{0};
}  // namespace

std::uint64_t validation_message_count() { return g_count.load(); }

void note_validation_message() { g_count.fetch_add(1); }

void excuse_validation_messages(std::uint64_t count) {
    g_excused.fetch_add(count);
}

std::uint64_t unexcused_validation_message_count() {
    const std::uint64_t excused = g_excused.load();
    const std::uint64_t count = g_count.load();
    // Clamped, since 2 reports with 3 excused would otherwise wrap.
    return count > excused ? count - excused : 0;
}

}  // namespace engine_gpu::debug
