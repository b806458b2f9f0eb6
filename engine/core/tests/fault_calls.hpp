#pragma once
// Calls of the C library that the file tests steer, defined in this test program
// in front of the C library's own: `rename` (with `renameat2`) and `link` can
// fail on cue or do something first, `flock` and `ftruncate` can do something
// first, `fallocate` can be cut short as by a signal, and `fsync` can stop the
// process until a signal ends it. Left alone they pass straight through.

#include <functional>

namespace engine_core_test::fault {

/// Called before every `rename` and `renameat2` from now on with its number (0 for
/// the first, the two counted together); a non-zero return fails that call with
/// this errno. An empty function ends it.
void on_rename(std::function<int(int call)> hook);

/// Called before every `link` from now on with its names; a non-zero return fails
/// that call with this errno. An empty function ends it.
void on_link(std::function<int(const char* from, const char* to)> hook);

/// Called before every `flock` from now on with its descriptor and operation. An
/// empty function ends it.
void on_flock(std::function<void(int fd, int operation)> hook);

/// Called before every `ftruncate` from now on with its descriptor. An empty
/// function ends it.
void on_ftruncate(std::function<void(int fd)> hook);

/// The next `count` calls of `fallocate` fail with EINTR, as one a signal cut
/// short, without doing anything.
void interrupt_next_fallocates(int count);

/// The next `fsync` writes one byte to `notify_fd` and then waits for a signal
/// for good, as a write stalled on a slow disk. For a child process.
void hold_next_fsync(int notify_fd);

}  // namespace engine_core_test::fault
