#include "engine/gpu/debug.hpp"

#include <atomic>

namespace engine_gpu::debug {

namespace {
std::atomic<std::uint64_t> g_count{0};
}

std::uint64_t validation_message_count() { return g_count.load(); }

void note_validation_message() { g_count.fetch_add(1); }

}  // namespace engine_gpu::debug
