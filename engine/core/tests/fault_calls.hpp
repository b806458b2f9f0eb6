#pragma once
// Two calls of the C library that the file tests steer, defined in this test
// program in front of the C library's own: `rename` can fail on cue or do
// something first, and `fsync` can stop the process until a signal ends it. Left
// alone they pass straight through.

#include <functional>

namespace engine_core_test::fault {

/// Called before every `rename` from now on with its number (0 for the first);
/// a non-zero return fails that call with this errno. An empty function ends it.
void on_rename(std::function<int(int call)> hook);

/// The next `fsync` writes one byte to `notify_fd` and then waits for a signal
/// for good, as a write stalled on a slow disk. For a child process.
void hold_next_fsync(int notify_fd);

}  // namespace engine_core_test::fault
