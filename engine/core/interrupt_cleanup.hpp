#pragma once
// Removing what an unfinished write of several files left behind when the process
// is told to stop. While a `CleanupOnInterrupt` lives, SIGINT, SIGTERM and SIGHUP
// first remove every registered path, newest first (so a temporary goes before the
// directory made for it), and then take the course they had before: a stopped run
// leaves no temporary file behind.
//
// The handler calls nothing but unlink, rmdir, sigaction and raise. Paths are turned
// into their final form before they are registered, and the list changes only while
// those signals are held, so the handler never meets it half-changed.

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace engine_core::files {

/// Holds SIGINT, SIGTERM and SIGHUP back on this thread while it lives; one that
/// arrives meanwhile is delivered when it ends.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_{};
};

/// One at a time per process: the handlers and the list are process-wide.
class CleanupOnInterrupt {
  public:
    /// Installs the handlers; a signal the process ignores stays ignored.
    CleanupOnInterrupt();
    /// Restores the earlier handlers. Registered paths are forgotten, not removed.
    ~CleanupOnInterrupt();
    CleanupOnInterrupt(const CleanupOnInterrupt&) = delete;
    CleanupOnInterrupt& operator=(const CleanupOnInterrupt&) = delete;

    /// Registers a file or a directory to remove on a stop signal. Call it with the
    /// signals held, in the same breath as creating the path, so that no signal can
    /// fall between the two.
    void add(const std::filesystem::path& path, bool directory);
    /// Forgets every registered path (they were renamed into place or removed).
    void clear();
    /// True once a stop signal came and its earlier handler let the process go on:
    /// the registered paths are gone and the write must not be finished.
    bool interrupted() const;
};

}  // namespace engine_core::files
