/*
 * Puts functions named like those of the C library in front of them, so that tests can make file
 * calls fail, stall or run a hook first. A test sets a hook or counter through the setters; each
 * replacement looks at that state and then passes the call on to the next definition of the same
 * name. The hooks and the rename count are not synchronised, so set them while no other thread
 * makes these calls.
 */
#include "fault_calls.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace engine_core_test::fault {

namespace {

std::function<int(int)>& rename_hook() {
    // A local static is built on first use, so a call made during start-up already finds a valid,
    // empty hook.
    static std::function<int(int)> hook;
    return hook;
}
std::function<int(const char*, const char*)>& link_hook() {
    static std::function<int(const char*, const char*)> hook;
    return hook;
}
std::function<void(int, int)>& flock_hook() {
    static std::function<void(int, int)> hook;
    return hook;
}
std::function<void(int)>& ftruncate_hook() {
    static std::function<void(int)> hook;
    return hook;
}
int g_rename_calls = 0;
// Holds -1 when no fsync is to be held, as valid descriptors start at 0.
std::atomic<int> g_fsync_notify{-1};
std::atomic<int> g_fallocates_interrupted{0};

template <typename F>
F real(const char* name) {
    // RTLD_NEXT searches the objects after this one; a plain lookup could find the replacement
    // itself and recurse without end.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

void on_rename(std::function<int(int call)> hook) {
    // Each new hook counts its calls from 0 again.
    g_rename_calls = 0;
    rename_hook() = std::move(hook);
}

void on_link(std::function<int(const char* from, const char* to)> hook) {
    link_hook() = std::move(hook);
}

void on_flock(std::function<void(int fd, int operation)> hook) {
    flock_hook() = std::move(hook);
}

void on_ftruncate(std::function<void(int fd)> hook) {
    ftruncate_hook() = std::move(hook);
}

void interrupt_next_fallocates(int count) {
    g_fallocates_interrupted.store(count);
}

void hold_next_fsync(int notify_fd) {
    g_fsync_notify.store(notify_fd);
}

}  // namespace engine_core_test::fault

using namespace engine_core_test::fault;

extern "C" int rename(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    if (rename_hook()) {
        // The count moves only while a hook is set. A non-zero result becomes errno and the real
        // rename is not called.
        if (const int error = rename_hook()(g_rename_calls++)) {
            errno = error;
            return -1;
        }
    }
    return next(from, to);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) {
    static const auto next =
        real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    if (rename_hook()) {
        // Uses the same count as rename: a rename followed by a renameat2 gives the hook 0 and
        // then 1.
        if (const int error = rename_hook()(g_rename_calls++)) {
            errno = error;
            return -1;
        }
    }
    return next(from_dir, from, to_dir, to, flags);
}

extern "C" int link(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("link");
    if (link_hook()) {
        if (const int error = link_hook()(from, to)) {
            errno = error;
            return -1;
        }
    }
    return next(from, to);
}

extern "C" int flock(int fd, int operation) {
    static const auto next = real<int (*)(int, int)>("flock");
    // The hook returns nothing and so cannot fail the call; its effects are in place before the
    // real lock is requested.
    if (flock_hook()) flock_hook()(fd, operation);
    return next(fd, operation);
}

extern "C" int ftruncate(int fd, off_t length) {
    static const auto next = real<int (*)(int, off_t)>("ftruncate");
    if (ftruncate_hook()) ftruncate_hook()(fd);
    return next(fd, length);
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
    static const auto next = real<int (*)(int, int, off_t, off_t)>("fallocate");
    // With a count of 2, two calls fail with EINTR and the third goes through.
    if (const int left = g_fallocates_interrupted.load(); left > 0) {
        g_fallocates_interrupted.store(left - 1);
        errno = EINTR;
        return -1;
    }
    return next(fd, mode, offset, length);
}

extern "C" int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    // Taking the descriptor and clearing it in one step means that a single fsync is held, even if
    // several threads call it.
    const int notify = g_fsync_notify.exchange(-1);
    if (notify >= 0) {
        const char byte = 1;
        (void)!::write(notify, &byte, 1);
        // pause returns after a handled signal, so the loop waits again until a signal ends the
        // process. The real fsync is never reached on this path.
        for (;;) ::pause();
    }
    return next(fd);
}
