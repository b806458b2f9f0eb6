#pragma once
// Removing what an unfinished write left behind when the process is told to stop.
// While a `CleanupOnInterrupt` lives, SIGINT, SIGTERM and SIGHUP first remove every
// armed path, newest first (so a temporary goes before the directory made for it),
// and then take the course they had before: a stopped run leaves no temporary file
// behind.
//
// The handler may run on any thread of the process, while other threads go on.
// Every change that must not be cut in two by it (making a path and arming it,
// renaming a temporary into place and disarming it, a whole commit of several
// files) happens inside a `SignalsHeld` section: the signals are held on the thread
// that runs the section, and a handler running on any other thread first waits
// until no section is open anywhere, and keeps new ones from opening. So the
// handler reads the list of armed paths only while nothing changes it. The records
// are made before a section opens; a section only links and unlinks them, never
// allocates, and calls nothing that can block for long (the longest is a regular
// file's bytes written over in place, which must not be cut in two either). The
// handler calls nothing but fstatat, unlinkat, poll, sigaction and raise.
//
// A path is removed only while its name still leads to the very file or folder
// that was made there (by device and inode, taken when it was armed): another
// run's file that took the name meanwhile stays.

#include <sys/types.h>

#include <compare>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

namespace engine_core::files {

/// A file or folder by what it is, not by the name it was reached by.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    auto operator<=>(const FileIdentity&) const = default;
};

/// True while `path`, not followed if a link, leads to `file`. Async-signal-safe.
bool leads_to(const char* path, const FileIdentity& file);

/// Removes `path` (a folder with `directory`, which must be empty) only while the
/// name, not followed if a link, leads to `made`; true when it removed it.
/// Async-signal-safe. Between the look and the removal the kernel offers no tie:
/// a file renamed onto the name in that instant would go instead.
bool remove_if_still(const char* path, bool directory, const FileIdentity& made);

/// A section that a stop signal's clean-up never cuts: SIGINT, SIGTERM and SIGHUP
/// are held on this thread while it lives (one that arrives meanwhile is delivered
/// when it ends), and a clean-up running on another thread waits for it to end.
/// Sections nest. When a stop signal's clean-up has already run, the section does
/// not open: `stopped()` is true, every armed path is gone, and the caller must not
/// make or rename anything.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

    bool stopped() const { return stopped_; }

  private:
    sigset_t previous_{};
    bool counted_ = false;
    bool stopped_ = false;
};

/// A file or directory that a stop signal removes while it is armed. The record is
/// made (and its path copied) before the path exists; `arm` and `disarm` happen in
/// a section, in the same breath as making and removing or renaming the path.
class RemovedOnStop {
  public:
    RemovedOnStop(std::filesystem::path path, bool directory);
    /// Disarms; the path itself is left as it is.
    ~RemovedOnStop();
    RemovedOnStop(const RemovedOnStop&) = delete;
    RemovedOnStop& operator=(const RemovedOnStop&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// What the path led to when it was armed; nothing where it could not be told
    /// (then no removal touches the name).
    const std::optional<FileIdentity>& identity() const { return identity_; }

    /// Call inside an open section (not `stopped()`), right after making the path:
    /// what the name leads to now is what a removal takes.
    void arm(const SignalsHeld& held);
    /// Call inside a section, right after removing or renaming the path. Does
    /// nothing when the record is not armed (a stop signal's clean-up disarmed it).
    void disarm(const SignalsHeld& held);
    /// Removes the path while it still leads to what was armed (`remove_if_still`),
    /// and disarms, inside the section `held`. After a stop signal's clean-up the
    /// path is gone already.
    void remove(const SignalsHeld& held);

  private:
    friend struct RemovedOnStopList;
    bool remove_if_made() const;

    std::filesystem::path path_;
    bool directory_;
    std::optional<FileIdentity> identity_;
    bool armed_ = false;  // read and written in sections, or by the clean-up
    RemovedOnStop* newer_ = nullptr;
    RemovedOnStop* older_ = nullptr;
};

/// Installs the clean-up handlers while at least one lives; any number may live at
/// once, on any threads. A signal the process ignores stays ignored.
class CleanupOnInterrupt {
  public:
    CleanupOnInterrupt();
    /// The last one restores the earlier handlers.
    ~CleanupOnInterrupt();
    CleanupOnInterrupt(const CleanupOnInterrupt&) = delete;
    CleanupOnInterrupt& operator=(const CleanupOnInterrupt&) = delete;

    /// True once a stop signal came and its earlier handler let the process go on:
    /// the armed paths are gone and no write may be finished.
    bool interrupted() const;
};

}  // namespace engine_core::files
