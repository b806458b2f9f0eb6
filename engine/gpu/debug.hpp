#pragma once
// Counts what the Vulkan validation layer reports (errors and warnings), so
// that tests run with the layer switched on can fail on any report.

#include <cstdint>

namespace engine_gpu::debug {

/// Validation errors and warnings reported since the process started.
std::uint64_t validation_message_count();

/// Called by the debug messenger of every instance.
void note_validation_message();

/// Marks `count` reports as provoked on purpose (a test of the counting itself).
void excuse_validation_messages(std::uint64_t count);

/// Reports nobody provoked on purpose: any of them is a fault.
std::uint64_t unexcused_validation_message_count();

}  // namespace engine_gpu::debug
