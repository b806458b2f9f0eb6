#include "engine/core/interrupt_cleanup.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

#include "engine/core/panic.hpp"

namespace engine_core::files {

namespace {

constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};

// Open sections in the whole process, counted once per thread however deeply
// they nest on it.
std::atomic<int> g_busy{0};
thread_local int t_depth = 0;
// Set by a handler before it waits for the open sections to end; no section opens
// after it.
std::atomic<bool> g_stopping{false};
// Taken by the one handler that removes the armed paths.
std::atomic<bool> g_cleaning{false};
// Set once the armed paths are gone.
std::atomic<bool> g_cleaned{false};
// Set when the signal that came ends the process once its handler returns.
std::atomic<bool> g_fatal{false};

// Guards the list between sections of different threads. Taken only inside a
// section, so never by a thread a handler interrupted.
std::atomic_flag g_list_lock = ATOMIC_FLAG_INIT;
RemovedOnStop* g_newest = nullptr;

std::mutex g_install_mutex;
int g_scopes = 0;
std::array<struct sigaction, kStopSignals.size()> g_previous{};
std::array<std::atomic<bool>, kStopSignals.size()> g_installed{};

sigset_t stop_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) sigaddset(&set, signal);
    return set;
}

// A millisecond's pause; safe inside a signal handler.
void nap() {
    (void)::poll(nullptr, 0, 1);
}

class ListLock {
  public:
    ListLock() {
        while (g_list_lock.test_and_set(std::memory_order_acquire)) nap();
    }
    ~ListLock() { g_list_lock.clear(std::memory_order_release); }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
};

}  // namespace

struct RemovedOnStopList {
    static void link(RemovedOnStop& r) {
        const ListLock lock;
        r.older_ = g_newest;
        r.newer_ = nullptr;
        if (g_newest != nullptr) g_newest->newer_ = &r;
        g_newest = &r;
        r.armed_ = true;
    }

    static void unlink(RemovedOnStop& r) {
        const ListLock lock;
        if (!r.armed_) return;
        if (r.newer_ != nullptr) {
            r.newer_->older_ = r.older_;
        } else {
            g_newest = r.older_;
        }
        if (r.older_ != nullptr) r.older_->newer_ = r.newer_;
        r.newer_ = r.older_ = nullptr;
        r.armed_ = false;
    }

    // In the handler, with no section open anywhere: nothing changes the list.
    static void remove_all() {
        for (RemovedOnStop* r = g_newest; r != nullptr; r = r->older_) {
            (void)r->remove_if_made();
            r->armed_ = false;
        }
        g_newest = nullptr;
    }
};

namespace {

void remove_armed_on_stop(int signal) {
    const int saved_errno = errno;
    // Known before the clean-up is marked done, for the threads that wait on it.
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        if (kStopSignals[i] != signal) continue;
        struct sigaction next = g_previous[i];
        if (!g_installed[i].load()) (void)::sigaction(signal, nullptr, &next);
        if ((next.sa_flags & SA_SIGINFO) == 0 && next.sa_handler == SIG_DFL) g_fatal.store(true);
    }
    g_stopping.store(true);
    while (g_busy.load() != 0) nap();
    if (!g_cleaning.exchange(true)) {
        RemovedOnStopList::remove_all();
        g_cleaned.store(true);
    }
    while (!g_cleaned.load()) nap();
    // The signal takes the course it had before: held while this handler runs, it
    // is delivered again to the earlier disposition as soon as the handler returns.
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        if (kStopSignals[i] == signal && g_installed[i].exchange(false)) {
            (void)::sigaction(signal, &g_previous[i], nullptr);
        }
    }
    (void)::raise(signal);
    errno = saved_errno;
}

// A thread that finds the process stopping for good waits here for its end
// rather than going on to finish, or to report, a write the signal cut short.
void end_with_a_fatal_stop() {
    while (!g_cleaned.load()) nap();
    if (!g_fatal.load()) return;
    for (;;) ::pause();
}

}  // namespace

SignalsHeld::SignalsHeld() {
    const sigset_t set = stop_signal_set();
    (void)::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    if (t_depth > 0) {
        ++t_depth;
        counted_ = true;
        return;
    }
    g_busy.fetch_add(1);
    if (g_stopping.load()) {
        // A handler is removing the armed paths, or has: let it finish first.
        g_busy.fetch_sub(1);
        end_with_a_fatal_stop();
        stopped_ = true;
        return;
    }
    t_depth = 1;
    counted_ = true;
}

SignalsHeld::~SignalsHeld() {
    const bool last = counted_ && --t_depth == 0;
    if (last) g_busy.fetch_sub(1);
    (void)::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    // A stop signal came to another thread while this section ran.
    if (last && g_stopping.load()) end_with_a_fatal_stop();
}

RemovedOnStop::RemovedOnStop(std::filesystem::path path, bool directory)
    : path_(std::move(path)), directory_(directory) {}

RemovedOnStop::~RemovedOnStop() {
    const SignalsHeld held;
    disarm(held);
}

void RemovedOnStop::arm(const SignalsHeld& held) {
    if (held.stopped()) panic("a path is armed for removal after a stop signal's clean-up ran");
    struct stat made {};
    if (::fstatat(AT_FDCWD, path_.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0) {
        identity_ = FileIdentity{made.st_dev, made.st_ino};
    } else {
        identity_.reset();
    }
    RemovedOnStopList::link(*this);
}

void RemovedOnStop::disarm(const SignalsHeld& held) {
    // After a clean-up every record is disarmed already, and the list is the
    // handler's last word.
    if (held.stopped()) return;
    RemovedOnStopList::unlink(*this);
}

void RemovedOnStop::remove(const SignalsHeld& held) {
    if (!held.stopped()) (void)remove_if_made();
    disarm(held);
}

bool RemovedOnStop::remove_if_made() const {
    return identity_ && remove_if_still(path_.c_str(), directory_, *identity_);
}

bool leads_to(const char* path, const FileIdentity& file) {
    struct stat now {};
    return ::fstatat(AT_FDCWD, path, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           FileIdentity{now.st_dev, now.st_ino} == file;
}

bool remove_if_still(const char* path, bool directory, const FileIdentity& made) {
    return leads_to(path, made) && ::unlinkat(AT_FDCWD, path, directory ? AT_REMOVEDIR : 0) == 0;
}

CleanupOnInterrupt::CleanupOnInterrupt() {
    const std::lock_guard<std::mutex> lock(g_install_mutex);
    if (g_scopes++ > 0) return;
    // After an earlier stop whose handler let the process go on, writes start anew;
    // while a handler is still at work they stay stopped.
    if (g_cleaned.load() || !g_stopping.load()) {
        g_stopping.store(false);
        g_cleaning.store(false);
        g_cleaned.store(false);
        g_fatal.store(false);
    }
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        struct sigaction current {};
        if (::sigaction(kStopSignals[i], nullptr, &current) != 0) continue;
        // A run started with the signal ignored (nohup, a background job) keeps
        // ignoring it: the stop it would bring never comes.
        if (current.sa_handler == SIG_IGN) continue;
        g_previous[i] = current;
        struct sigaction action {};
        action.sa_handler = remove_armed_on_stop;
        action.sa_mask = stop_signal_set();
        g_installed[i].store(true);
        if (::sigaction(kStopSignals[i], &action, nullptr) != 0) g_installed[i].store(false);
    }
}

CleanupOnInterrupt::~CleanupOnInterrupt() {
    const std::lock_guard<std::mutex> lock(g_install_mutex);
    if (--g_scopes > 0) return;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        if (g_installed[i].exchange(false))
            (void)::sigaction(kStopSignals[i], &g_previous[i], nullptr);
    }
}

bool CleanupOnInterrupt::interrupted() const {
    return g_cleaned.load();
}

}  // namespace engine_core::files
