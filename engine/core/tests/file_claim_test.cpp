// Claims on folders: what they keep out (other claims of the folder, and of folders
// inside and above it), what they never meet (a user's locks on the folder), and
// how a claim that must wait says so.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/file_claim.hpp"
#include "engine/core/file_stage.hpp"
#include "lock_file_taken_away.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = engine_core::files;
using engine_core_test::ScratchDir;
using Where = files::ClaimWait::Where;

// A lock a user or another tool holds on a folder while this process claims it.
struct UserLock {
    const char* label;
    // Takes the lock on `folder`; returns the descriptor that holds it, or the
    // negated id of the child that does (-1 or 1 when it could not be taken).
    std::function<int(const fs::path& folder)> take;
};

int open_folder(const fs::path& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A child that takes an exclusive flock on `folder` and holds it until killed;
// returns once it holds it.
pid_t flock_in_child(const fs::path& folder) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = open_folder(folder);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool held = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return held ? pid : -1;
}

// A user's lock on the output folder (`flock out engine bake ...`, or any tool's
// flock or fcntl lock) is no claim: a set claims the folder and commits.
TEST(FolderClaims, UsersLocksOnTheFolderStopNoClaim) {
    const std::vector<UserLock> locks = {
        {"an exclusive flock of this process, on another description",
         [](const fs::path& folder) {
             const int fd = open_folder(folder);
             return fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? fd : -1;
         }},
        {"an exclusive flock held by another process",
         [](const fs::path& folder) { return -flock_in_child(folder); }},
        {"an fcntl read lock on the whole folder",
         [](const fs::path& folder) {
             const int fd = open_folder(folder);
             struct flock lock {};
             lock.l_type = F_RDLCK;
             lock.l_whence = SEEK_SET;
             return fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? fd : -1;
         }},
    };
    for (const UserLock& user : locks) {
        SCOPED_TRACE(user.label);
        ScratchDir s("claim-user-lock");
        fs::create_directories(s.dir / "out");
        const int held = user.take(s.dir / "out");
        ASSERT_TRUE(held != -1 && held != 1);
        {
            files::StagedFiles staged;
            int waits = 0;
            ASSERT_FALSE(staged.claim(s.dir / "out", [&](const files::ClaimWait&) { ++waits; }));
            ASSERT_FALSE(staged.stage(s.dir / "out" / "a.bin", "a"));
            ASSERT_FALSE(staged.commit());
            EXPECT_EQ(waits, 0);
        }
        if (held < 0) {
            ::kill(-held, SIGKILL);
            ::waitpid(-held, nullptr, 0);
        } else {
            ::close(held);
        }
        // The claim leaves its lock file beside what was written, nothing else.
        EXPECT_EQ(std::distance(fs::directory_iterator(s.dir / "out"), fs::directory_iterator()),
                  2);
        EXPECT_TRUE(fs::is_regular_file(s.dir / "out" / files::kClaimFileName));
    }
}

// In one process a claim never waits for another of the same process: on a single
// thread it would wait for ever. Nested folders and other names count too.
TEST(FolderClaims, ASecondClaimInOneProcessFailsAtOnce) {
    struct Case {
        const char* label;
        std::string second;  // below the scratch folder; the first claims "out"
        int error;
    };
    const std::vector<Case> cases = {
        {"the same folder", "out", EDEADLK},        {"the same folder by a link", "link", EDEADLK},
        {"a folder inside it", "out/sub", EDEADLK}, {"a folder above it", ".", EDEADLK},
        {"a folder beside it", "beside", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir s("claim-twice");
        fs::create_directories(s.dir / "out");
        fs::create_directory_symlink("out", s.dir / "link");
        files::StagedFiles first;
        ASSERT_FALSE(first.claim(s.dir / "out"));
        {
            files::StagedFiles second;
            const auto failed = second.claim(s.dir / c.second);
            EXPECT_EQ(failed ? failed->error : 0, c.error);
        }
    }
}

// Once the first claim has ended, the same folder is claimed again in the process.
TEST(FolderClaims, AClaimEndedIsNoLongerInTheWay) {
    ScratchDir s("claim-again");
    for (int round = 0; round < 2; ++round) {
        files::StagedFiles staged;
        ASSERT_FALSE(staged.claim(s.dir / "out" / "sub")) << round;
    }
    files::StagedFiles above;
    EXPECT_FALSE(above.claim(s.dir / "out"));
}

// A child holding a claim on `folder` until a byte comes on `go`; returns once it
// holds it.
pid_t claim_in_child(const fs::path& folder, int go[2]) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(go[1]);
        files::StagedFiles staged;
        if (staged.claim(folder)) ::_exit(1);
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        char reply = 0;
        (void)!::read(go[0], &reply, 1);
        ::_exit(0);
    }
    ::close(go[0]);
    ::close(ready[1]);
    char byte = 0;
    const bool held = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return held ? pid : -1;
}

// A claim that must wait for another process's claim (on the folder, on one above
// it, or, when the set commits, on one inside it that it writes into) tells so
// once, naming where; the other claim ends only after it was told, so the order
// is fixed without timing.
TEST(FolderClaims, AClaimThatWaitsSaysSoOnce) {
    struct Case {
        const char* label;
        std::string held;  // by the other process, below the scratch folder
        Where where;
    };
    const std::vector<Case> cases = {
        {"the same folder", "out", Where::Here},
        {"a folder above it", ".", Where::Above},
        {"a folder inside it", "out/deep/sub", Where::Below},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir s("claim-wait");
        fs::create_directories(s.dir / "out");
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t other = claim_in_child(s.dir / c.held, go);
        ASSERT_GT(other, 0);
        std::vector<files::ClaimWait> told;
        {
            files::StagedFiles staged;
            ASSERT_FALSE(staged.claim(s.dir / "out", [&](const files::ClaimWait& wait) {
                told.push_back(wait);
                const char byte = 1;
                (void)!::write(go[1], &byte, 1);
            }));
            ASSERT_FALSE(staged.stage(s.dir / "out" / "deep" / "sub" / "a.bin", "a"));
            ASSERT_FALSE(staged.commit());
        }
        ::close(go[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].where, c.where);
        const fs::path folder =
            c.where == Where::Here ? s.dir / "out" : fs::canonical(s.dir / c.held);
        EXPECT_EQ(told[0].folder, folder);
    }
}

// The lock file taken away after a set claimed its folder (removed, or replaced by
// another file): another process gets in by the name at once, and the set claims
// again before its files land, waits for that one, says so once, and commits
// after it.
TEST(FolderClaims, ALockFileTakenAwayIsClaimedAgainBeforeTheFilesLand) {
    for (const auto& c : engine_core_test::ways_a_lock_file_is_taken_away()) {
        SCOPED_TRACE(c.label);
        ScratchDir s("claim-taken-away");
        const fs::path out = s.dir / "out";
        fs::create_directories(out);
        int staged_all[2], resume[2], go[2];
        ASSERT_EQ(::pipe(staged_all), 0);
        ASSERT_EQ(::pipe(resume), 0);
        ASSERT_EQ(::pipe(go), 0);
        // The set runs in a child of its own: a child forked from a holder would
        // share its claim.
        std::fflush(nullptr);
        const pid_t set = ::fork();
        if (set == 0) {
            std::vector<files::ClaimWait> told;
            files::StagedFiles staged;
            if (staged.claim(out, [&](const files::ClaimWait& wait) {
                    told.push_back(wait);
                    const char byte = 1;
                    (void)!::write(go[1], &byte, 1);
                }))
                ::_exit(10);
            if (staged.stage(out / "a.bin", "a")) ::_exit(11);
            char byte = 1;
            (void)!::write(staged_all[1], &byte, 1);
            (void)!::read(resume[0], &byte, 1);
            if (staged.commit()) ::_exit(12);
            if (told.size() != 1) ::_exit(13);
            ::_exit(told[0].where == Where::Here && told[0].folder == out ? 0 : 14);
        }
        char byte = 0;
        ASSERT_EQ(::read(staged_all[0], &byte, 1), 1);
        c.take_away(out / files::kClaimFileName);
        const pid_t other = claim_in_child(out, go);
        ASSERT_GT(other, 0);
        ASSERT_EQ(::write(resume[1], &byte, 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(set, &status, 0), set);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ::close(go[1]);
        ASSERT_EQ(::waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        for (int fd : {staged_all[0], staged_all[1], resume[0], resume[1]}) ::close(fd);
        std::ifstream written(out / "a.bin");
        std::string content;
        written >> content;
        EXPECT_EQ(content, "a");
        EXPECT_TRUE(fs::is_regular_file(out / files::kClaimFileName));
    }
}

// A claim refreshes the times of the lock file it takes, so that no clean-up of
// old files takes it while it is in use; where this user may not, they stay, and
// the claim holds all the same. Nothing else of the file changes.
TEST(FolderClaims, AClaimRefreshesItsLockFilesTimesWhereItMay) {
    struct Case {
        const char* label;
        uid_t owner;
        bool as_other_user;
        bool refreshed;
    };
    const std::vector<Case> cases = {
        {"the claiming user's own", ::geteuid(), false, true},
        {"another user's, claimed by one who may not change its times", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.as_other_user && ::geteuid() != 0) continue;
        ScratchDir s("claim-times");
        fs::permissions(s.dir, fs::perms::all);
        const fs::path lock_file = s.write("out/.engine-claim", "notes\n");
        fs::permissions(s.dir / "out", fs::perms::all);
        ASSERT_EQ(::chown(lock_file.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(lock_file.c_str(), 0644), 0);
        const struct timespec long_ago[2] = {{978307200, 0}, {978307200, 0}};  // 2001
        ASSERT_EQ(::utimensat(AT_FDCWD, lock_file.c_str(), long_ago, 0), 0);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (c.as_other_user && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
            files::StagedFiles staged;
            ::_exit(staged.claim(s.dir / "out") ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        struct stat info {};
        ASSERT_EQ(::stat(lock_file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mtim.tv_sec != long_ago[1].tv_sec, c.refreshed);
        EXPECT_EQ(info.st_atim.tv_sec != long_ago[0].tv_sec, c.refreshed);
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_mode & 07777, 0644u);
        EXPECT_EQ(info.st_size, 6);
    }
}

}  // namespace
