#pragma once
// A bake in a child process that stops part way, so that a test can start other
// bakes while it holds its output, and lets it go on when it says so.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "engine/assets/bake_run.hpp"

namespace engine_assets_test {

/// The exit status of a child that was to bake as an ordinary user and cannot.
inline constexpr int kCannotBecomeOrdinaryUser = 97;

/// Makes this process, when it is root, the user `uid` with the group `gid` and
/// the further groups `groups` (none of them need a name); false when it cannot.
inline bool become_user(uid_t uid, gid_t gid, const std::vector<gid_t>& groups = {}) {
    return ::geteuid() == 0 && ::setgroups(groups.size(), groups.data()) == 0 &&
           ::setgid(gid) == 0 && ::setuid(uid) == 0 && ::geteuid() == uid;
}

/// Makes this process "nobody" when it is root; false when it cannot.
inline bool become_ordinary_user() {
    return ::geteuid() != 0 || become_user(65534, 65534);
}

/// Starts a bake of `input` into `output` in a child process (which first runs
/// `become`, when given, to take another user's identity) that stops once it has
/// staged `count` baked files and goes on when a byte comes on `go`; it exits 0
/// when its bake succeeds. Returns the child's id once it has stopped, or -1 (the
/// child then is reaped).
inline pid_t held_bake(const std::filesystem::path& input, const std::filesystem::path& output,
                       std::size_t count, int go[2], const std::function<bool()>& become) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(go[1]);
        ::close(ready[0]);
        if (become && !become()) ::_exit(kCannotBecomeOrdinaryUser);
        const auto report =
            engine_assets::bake_run::bake_directory(input, output, [&](std::size_t staged) {
                if (staged != count) return;
                const char byte = 1;
                char reply = 0;
                (void)!::write(ready[1], &byte, 1);
                (void)!::read(go[0], &reply, 1);
            });
        ::_exit(report.ok() ? 0 : 1);
    }
    ::close(go[0]);
    ::close(ready[1]);
    char byte = 0;
    const bool stopped = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!stopped && pid > 0) ::waitpid(pid, nullptr, 0);
    return stopped ? pid : -1;
}

/// The same, as an ordinary user with `as_ordinary_user`.
inline pid_t held_bake(const std::filesystem::path& input, const std::filesystem::path& output,
                       std::size_t count, int go[2], bool as_ordinary_user = false) {
    return held_bake(
        input, output, count, go,
        as_ordinary_user ? std::function<bool()>(become_ordinary_user) : std::function<bool()>());
}

/// Lets the bake `held_bake` started go on, through the write end `go` of its
/// pipe, and waits for its end: its exit status, or -1 when a signal ended it.
inline int let_held_bake_end(pid_t pid, int go) {
    const char byte = 1;
    (void)!::write(go, &byte, 1);
    ::close(go);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace engine_assets_test
