// `engine bake` runs that meet at the lock files of their output folders: other
// users' lock files, things that stand at the lock file's name, locks on it, lock
// files in folders above, and bakes into subfolders that keep starting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/bake.hpp"
#include "engine/assets/bake_common.hpp"
#include "engine/assets/tests/held_bake.hpp"
#include "engine/core/tests/lock_file_taken_away.hpp"
#include "engine_process.hpp"
#include "map_source.hpp"

namespace {

namespace fs = std::filesystem;
namespace bake = engine_assets::bake;
using engine_assets_test::become_ordinary_user;
using engine_assets_test::held_bake;
using engine_cli_test::map_text;

constexpr const char* kLockFile = ".engine-claim";

// An engine run going on in the background, and what it writes on standard error.
struct Running {
    pid_t pid = -1;
    int err = -1;

    // Its first line on standard error (no "\n"), or all it wrote there if it ends
    // before it ends a line.
    std::string first_line() const {
        std::string line;
        char c = 0;
        while (::read(err, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // Waits for its end: its exit status, or -1 when a signal ended it.
    int end() {
        ::close(err);
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
};

// Where /proc tells that `pid` sleeps in flock; false once it has ended, or when
// it does not within a generous time (a loaded machine is slow, never that slow).
bool asleep_in_flock(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat(proc + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        const char state = line[line.rfind(')') + 2];
        if (state == 'Z' || state == 'X') return false;
        std::ifstream syscall(proc + "/syscall");
        std::string call;
        if (state == 'S' && syscall >> call && call == std::to_string(SYS_flock)) return true;
        ::sched_yield();
    }
    return false;
}

// The processor time `pid` has used, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int n = 3; fields >> field; ++n) {
        if (n == 14) utime = std::stol(field);
        if (n == 15) stime = std::stol(field);
    }
    return utime + stime;
}

class BakeClaim : public engine_cli_test::EngineProcess {
  protected:
    // Starts `engine ARGS` in the scratch folder, as an ordinary user when asked.
    Running start(const std::vector<std::string>& args, bool as_ordinary_user = false) const {
        return start_as(args, as_ordinary_user ? std::function<bool()>(become_ordinary_user)
                                               : std::function<bool()>());
    }

    // The same, after `become` (when given) has made the child another user.
    Running start_as(const std::vector<std::string>& args,
                     const std::function<bool()>& become) const {
        int err[2];
        if (::pipe2(err, O_CLOEXEC) != 0) return {};
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(err[1], 2);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            if (::chdir(dir_.c_str()) != 0) ::_exit(126);
            if (become && !become()) ::_exit(engine_assets_test::kCannotBecomeOrdinaryUser);
            std::signal(SIGINT, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            std::vector<char*> argv{const_cast<char*>("engine")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(ENGINE_EXECUTABLE, argv.data());
            ::_exit(127);
        }
        ::close(err[1]);
        return Running{pid, err[0]};
    }

    // True when the manifest in `out` lists the bake of every map in `input`, each
    // baked file as that bake wrote it.
    bool holds_bake_of(const std::string& out, const std::string& input,
                       const std::vector<std::string>& sources) const {
        for (const std::string& source : sources) {
            if (!bake::load_baked_from_manifest(dir_ / out, source, dir_ / input / source).ok())
                return false;
        }
        auto manifest = bake::BakeManifest::load(dir_ / out);
        return manifest.ok() && manifest->entries.size() == sources.size();
    }
};

// Two bakes of one user at once, in a shared output folder where another user's
// lock file stays (one a killed bake left, which this user may neither write nor,
// in a sticky folder, remove): the second waits for the first, and each ends as
// one whole bake in turn.
TEST_F(BakeClaim, TwoBakesBesideAnotherUsersLockFileEndOneAfterTheOther) {
    struct Case {
        const char* label;
        fs::perms folder;
    };
    const std::vector<Case> cases = {
        {"a shared folder", fs::perms::all},
        {"a sticky shared folder", fs::perms::all | fs::perms::sticky_bit},
    };
    for (const auto& [name, seed] : {std::pair("first/a.map", 1),
                                     {"first/b.map", 2},
                                     {"second/a.map", 5},
                                     {"second/b.map", 6}})
        write(name, map_text(seed));
    fs::permissions(dir_, fs::perms::all);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_ / "out");
        fs::create_directory(dir_ / "out");
        fs::permissions(dir_ / "out", c.folder);
        write("out/.engine-claim", "");
        fs::permissions(dir_ / "out" / kLockFile, fs::perms(0644));
        struct stat before {};
        ASSERT_EQ(::stat((dir_ / "out" / kLockFile).c_str(), &before), 0);

        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t first = held_bake(dir_ / "first", dir_ / "out", 1, go, true);
        ASSERT_GT(first, 0);
        Running second = start({"bake", "--in", "second", "--out", "out"}, true);
        EXPECT_EQ(second.first_line(), "waiting for another bake into out to end");
        EXPECT_EQ(engine_assets_test::let_held_bake_end(first, go[1]), 0);
        EXPECT_EQ(second.end(), 0);
        EXPECT_TRUE(holds_bake_of("out", "second", {"a.map", "b.map"}));
        struct stat after {};
        ASSERT_EQ(::stat((dir_ / "out" / kLockFile).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
    }
}

// Something that is no lock file at the lock file's name ends the bake with an
// error naming it, before anything is written: a bake that could not keep others
// out never goes on beside them.
TEST_F(BakeClaim, SomethingElseAtTheLockFilesNameEndsTheBakeNamingIt) {
    struct Case {
        const char* label;
        std::function<void(const fs::path& at)> make;
        std::string kind;
    };
    const std::vector<Case> cases = {
        {"a symbolic link to a file",
         [&](const fs::path& at) { fs::create_symlink(dir_ / "notes.txt", at); },
         "a symbolic link"},
        {"a symbolic link leading nowhere",
         [](const fs::path& at) { fs::create_symlink("gone", at); }, "a symbolic link"},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, "a folder"},
        {"a named pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
         "a named pipe"},
    };
    write("src/a.map", map_text());
    write("notes.txt", "mine\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_ / "out");
        fs::create_directory(dir_ / "out");
        c.make(dir_ / "out" / kLockFile);
        const auto run = engine({"bake", "--in", "src", "--out", "out"});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err.rfind("[IO_WRITE_FAILED] cannot claim out for this bake: "
                                "out/.engine-claim is " +
                                    c.kind + ", not a lock file of a bake",
                                0),
                  0u)
            << run.err;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 1);
        EXPECT_EQ(read("notes.txt"), "mine\n");
    }
}

// A file of the user's own at the lock file's name keeps its content, owner and
// mode: a bake locks it and goes on, or, where it may not even open it, ends
// naming it.
TEST_F(BakeClaim, AUsersFileAtTheLockFilesNameKeepsItsContent) {
    struct Case {
        const char* label;
        uid_t owner;
        fs::perms mode;
        bool as_ordinary_user;
        std::string error;  // the beginning of what it ends with, or "" for a bake
    };
    const std::vector<Case> cases = {
        {"the baking user's own", ::geteuid(), fs::perms(0644), false, ""},
        {"another user's, for its owner alone", 65534, fs::perms(0600), false, ""},
        {"one the baking user may not open", 0, fs::perms(0600), true,
         "[IO_WRITE_FAILED] cannot claim out for this bake: cannot open out/.engine-claim: "
         "Permission denied"},
    };
    write("src/a.map", map_text());
    fs::permissions(dir_, fs::perms::all);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.as_ordinary_user && ::geteuid() != 0) continue;
        fs::remove_all(dir_ / "out");
        fs::create_directory(dir_ / "out");
        fs::permissions(dir_ / "out", fs::perms::all);
        const fs::path lock_file = dir_ / "out" / kLockFile;
        write("out/.engine-claim", "my notes\n");
        ASSERT_EQ(::chown(lock_file.c_str(), c.owner, c.owner), 0);
        fs::permissions(lock_file, c.mode);
        Running run = start({"bake", "--in", "src", "--out", "out"}, c.as_ordinary_user);
        const std::string told = run.first_line();
        const int code = run.end();
        if (c.error.empty()) {
            EXPECT_EQ(code, 0) << told;
            EXPECT_TRUE(holds_bake_of("out", "src", {"a.map"}));
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(told.rfind(c.error, 0), 0u) << told;
            EXPECT_FALSE(fs::exists(dir_ / "out" / "manifest.ron"));
        }
        EXPECT_EQ(read("out/.engine-claim"), "my notes\n");
        struct stat info {};
        ASSERT_EQ(::stat(lock_file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(c.mode));
    }
}

// A lock that someone holds on the lock file: a flock of either kind makes the
// bake say that it waits and wait asleep in the kernel, using no processor time,
// until it goes; an fcntl lock of either kind never meets the bake's flock.
TEST_F(BakeClaim, ALockOnTheLockFileMakesTheBakeWaitAsleepOrNotAtAll) {
    struct Case {
        const char* label;
        std::function<bool(int fd)> take;
        bool waits;
    };
    const auto fcntl_lock = [](int command, short type) {
        return [=](int fd) {
            struct flock lock {};
            lock.l_type = type;
            lock.l_whence = SEEK_SET;
            return ::fcntl(fd, command, &lock) == 0;
        };
    };
    const std::vector<Case> cases = {
        {"a shared flock", [](int fd) { return ::flock(fd, LOCK_SH) == 0; }, true},
        {"an exclusive flock", [](int fd) { return ::flock(fd, LOCK_EX) == 0; }, true},
        {"an fcntl read lock", fcntl_lock(F_SETLK, F_RDLCK), false},
        {"an open file description's write lock", fcntl_lock(F_OFD_SETLK, F_WRLCK), false},
    };
    write("src/a.map", map_text());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_ / "out");
        write("out/.engine-claim", "");
        const int fd = ::open((dir_ / "out" / kLockFile).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(c.take(fd));
        Running run = start({"bake", "--in", "src", "--out", "out"});
        if (c.waits) {
            EXPECT_EQ(run.first_line(), "waiting for another bake into out to end");
            EXPECT_TRUE(asleep_in_flock(run.pid));
            const long ticks = cpu_ticks(run.pid);
            EXPECT_TRUE(asleep_in_flock(run.pid));
            EXPECT_LE(cpu_ticks(run.pid) - ticks, 1);
            ::close(fd);
            EXPECT_EQ(run.end(), 0);
        } else {
            EXPECT_EQ(run.first_line(), "");
            EXPECT_EQ(run.end(), 0);
            ::close(fd);
        }
        EXPECT_TRUE(holds_bake_of("out", "src", {"a.map"}));
    }
}

// In a sticky folder above the output, where anyone may put a file and nobody may
// remove another's, a lock file counts only where it belongs to that folder's
// owner or to the baking user: one that a stranger made and keeps locked there
// stops no bake below it.
TEST_F(BakeClaim, ALockFileAboveInAStickyFolderCountsUnlessAStrangerMadeIt) {
    struct Case {
        const char* label;
        bool held_by_other_user;  // else the folder's owner holds it
        bool baked_by_other_user;
        bool waits;
    };
    const std::vector<Case> cases = {
        {"another user's, in a sticky shared folder", true, false, false},
        {"the folder owner's", false, false, true},
        {"the folder owner's, baking as another user", false, true, true},
        {"the baking user's own", true, true, true},
    };
    write("src/a.map", map_text());
    fs::permissions(dir_, fs::perms::all);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if ((c.held_by_other_user || c.baked_by_other_user) && ::geteuid() != 0) continue;
        fs::remove_all(dir_ / "shared");
        fs::create_directory(dir_ / "shared");
        fs::permissions(dir_ / "shared", fs::perms::all | fs::perms::sticky_bit);
        // The holder takes every kind of lock there is, and keeps them until killed.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::close(ready[0]);
            if (c.held_by_other_user && !become_ordinary_user()) ::_exit(1);
            const fs::path lock_file = dir_ / "shared" / kLockFile;
            const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const char held =
                fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
            (void)!::write(ready[1], &held, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char held = 0;
        ASSERT_EQ(::read(ready[0], &held, 1), 1);
        ::close(ready[0]);
        ASSERT_EQ(held, 1);
        Running run = start({"bake", "--in", "src", "--out", "shared/out"}, c.baked_by_other_user);
        const std::string told = run.first_line();
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        EXPECT_EQ(run.end(), 0);
        if (c.waits) {
            EXPECT_EQ(told, "waiting for another bake into " +
                                fs::canonical(dir_ / "shared").string() +
                                ", which holds shared/out, to end");
        } else {
            EXPECT_EQ(told, "");
        }
        EXPECT_TRUE(holds_bake_of("shared/out", "src", {"a.map"}));
    }
}

// Outside a sticky folder every lock file above counts, whoever made it: a bake
// into a subfolder waits for a bake into its parent whose lock file an earlier
// bake of root, of another member of a team, of a third user or of the baking
// user left there, and ends after it, whole. Stopped part way, the bake into the
// parent holds the order fixed.
TEST_F(BakeClaim, ABakeIntoASubfolderWaitsForABakeIntoItsParentWhoeverMadeItsLockFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "the bakes run as other users";
    constexpr uid_t kRoot = 0;
    constexpr uid_t kNobody = 65534;
    constexpr uid_t kThirdUser = 65533;
    constexpr gid_t kTeam = 65530;
    struct User {
        uid_t uid;
        gid_t gid;
        std::vector<gid_t> groups;
    };
    struct Case {
        const char* label;
        User folder_owner;
        mode_t folder_mode;
        User lock_file_owner;
        User outer;  // bakes into the folder
        User inner;  // bakes into its subfolder
    };
    const User root{kRoot, kRoot, {}};
    const User nobody{kNobody, kNobody, {}};
    const User third{kThirdUser, kThirdUser, {}};
    const std::vector<Case> cases = {
        {"root's, in the baking user's own folder", nobody, 0755, root, nobody, nobody},
        {"another member's, in a team folder", User{kRoot, kTeam, {}}, 02775,
         User{kThirdUser, kTeam, {kTeam}}, User{kNobody, kNobody, {kTeam}},
         User{kNobody, kNobody, {kTeam}}},
        {"a third user's, in root's shared folder, baking as root", root, 0777, third, root, root},
        {"a third user's, in a user's shared folder, the inner bake root's", nobody, 0777, third,
         nobody, root},
        {"the baking user's own, in a third user's shared folder", third, 0777, nobody, nobody,
         nobody},
    };
    for (const auto& [name, seed] : {std::pair("outer/top.map", 7),
                                     {"outer/sub/a.map", 8},
                                     {"inner/a.map", 1},
                                     {"inner/b.map", 2}})
        write(name, map_text(seed));
    fs::permissions(dir_, fs::perms::all);
    const auto become = [](const User& user) {
        return [=] { return engine_assets_test::become_user(user.uid, user.gid, user.groups); };
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path out = dir_ / "out";
        fs::remove_all(out);
        fs::create_directory(out);
        ASSERT_EQ(::chown(out.c_str(), c.folder_owner.uid, c.folder_owner.gid), 0);
        ASSERT_EQ(::chmod(out.c_str(), c.folder_mode), 0);
        write("out/.engine-claim", "");
        ASSERT_EQ(::chown((out / kLockFile).c_str(), c.lock_file_owner.uid, c.lock_file_owner.gid),
                  0);
        ASSERT_EQ(::chmod((out / kLockFile).c_str(), 0644), 0);

        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t outer = held_bake(dir_ / "outer", out, 1, go, become(c.outer));
        ASSERT_GT(outer, 0);
        Running inner = start_as({"bake", "--in", "inner", "--out", "out/sub"}, become(c.inner));
        EXPECT_EQ(inner.first_line(), "waiting for another bake into " +
                                          fs::canonical(out).string() +
                                          ", which holds out/sub, to end");
        EXPECT_EQ(engine_assets_test::let_held_bake_end(outer, go[1]), 0);
        EXPECT_EQ(inner.end(), 0);
        EXPECT_TRUE(holds_bake_of("out/sub", "inner", {"a.map", "b.map"}));
        EXPECT_TRUE(
            bake::load_baked_from_manifest(out, "top.map", dir_ / "outer" / "top.map").ok());
    }
}

// The lock file taken away while a bake stages (removed, as an age-based clean-up
// of /tmp would, or replaced by another file): a second bake gets in by the name
// at once, but the first claims again before its files land and waits for it, so
// each ends whole in turn. A lock held in a folder below keeps the second bake in
// until the first waits for it.
TEST_F(BakeClaim, ABakeWhoseLockFileIsTakenAwayClaimsAgainBeforeItsFilesLand) {
    for (const auto& [name, seed] : {std::pair("first/a.map", 1),
                                     {"first/b.map", 2},
                                     {"second/a.map", 5},
                                     {"second/b.map", 6},
                                     {"second/sub/c.map", 7}})
        write(name, map_text(seed));
    for (const auto& c : engine_core_test::ways_a_lock_file_is_taken_away()) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_ / "out");
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t first = held_bake(dir_ / "first", dir_ / "out", 1, go);
        ASSERT_GT(first, 0);
        c.take_away(dir_ / "out" / kLockFile);
        write("out/sub/.engine-claim", "");
        const int below = ::open((dir_ / "out/sub" / kLockFile).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(below, 0);
        ASSERT_EQ(::flock(below, LOCK_EX), 0);
        Running second = start({"bake", "--in", "second", "--out", "out"});
        EXPECT_EQ(second.first_line(), "waiting for another bake into " +
                                           fs::canonical(dir_ / "out").string() +
                                           "/sub, inside out, to end");
        // The first goes on to its commit and waits there for the second.
        const char byte = 1;
        ASSERT_EQ(::write(go[1], &byte, 1), 1);
        ::close(go[1]);
        EXPECT_TRUE(asleep_in_flock(first));
        ::close(below);
        EXPECT_EQ(second.end(), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(first, &status, 0), first);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(holds_bake_of("out", "first", {"a.map", "b.map"}));
    }
}

// The lock file taken away while a bake waits, before its files land, for a bake
// below it: a bake that gets in by the name meanwhile holds the folder until it
// ends, and the first claims again, says that it waits, and ends after it, whole.
TEST_F(BakeClaim, ABakeWhoseLockFileIsTakenAwayWhileItWaitsBelowWaitsForTheBakeThatGotIn) {
    for (const auto& [name, seed] : {std::pair("first/a.map", 1),
                                     {"first/b.map", 2},
                                     {"second/a.map", 5},
                                     {"second/sub/c.map", 7}})
        write(name, map_text(seed));
    write("out/sub/.engine-claim", "");
    const int below = ::open((dir_ / "out/sub" / kLockFile).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(below, 0);
    ASSERT_EQ(::flock(below, LOCK_EX), 0);
    Running second = start({"bake", "--in", "second", "--out", "out"});
    const std::string out = fs::canonical(dir_ / "out").string();
    EXPECT_EQ(second.first_line(),
              "waiting for another bake into " + out + "/sub, inside out, to end");
    fs::remove(dir_ / "out" / kLockFile);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    // Forked, the first bake would share the lock below: it lets go of it at once.
    const pid_t first =
        held_bake(dir_ / "first", dir_ / "out", 1, go, [below] { return ::close(below) == 0; });
    ASSERT_GT(first, 0);
    ::close(below);
    EXPECT_EQ(second.first_line(), "waiting for another bake into out to end");
    EXPECT_EQ(engine_assets_test::let_held_bake_end(first, go[1]), 0);
    EXPECT_EQ(second.end(), 0);
    EXPECT_TRUE(holds_bake_of("out", "second", {"a.map", "sub/c.map"}));
}

// A lock file that cannot be made or locked ends the bake, before anything is
// written, with a hint that fits why: a file system without locks (a lock file
// made for nothing goes again), or one with no inode left for it.
TEST_F(BakeClaim, ALockFileThatCannotServeIsNamedWithAHintThatFitsWhy) {
    struct Case {
        const char* label;
        std::string out;
        std::function<bool()> arrange;  // in the engine's process, before it runs
        std::string message;
        std::string hint;
    };
    const fs::path full = dir_ / "full";
    const std::vector<Case> cases = {
        {"a file system that cannot lock", "out",
         [] {
             // The preloaded library fails every flock with ENOLCK.
             ::setenv("LD_PRELOAD", ENGINE_STALL_SHIM, 1);
             ::setenv("ENGINE_TEST_NO_LOCKS", "1", 1);
             const char* asan = std::getenv("ASAN_OPTIONS");
             const std::string options =
                 std::string(asan ? asan : "") + ":verify_asan_link_order=0";
             return ::setenv("ASAN_OPTIONS", options.c_str(), 1) == 0;
         },
         "cannot lock out/.engine-claim: " + bake::os_error_text(ENOLCK),
         "give --out a folder on a file system that can lock files"},
        {"no inode left", "full/out",
         [full] {
             // A file system of its own, in a mount namespace of its own, whose
             // two inodes its root and the output folder take.
             return ::unshare(CLONE_NEWNS) == 0 &&
                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount("none", full.c_str(), "tmpfs", 0, "size=64k,nr_inodes=2") == 0 &&
                    ::mkdir((full / "out").c_str(), 0755) == 0;
         },
         "cannot create full/out/.engine-claim: " + bake::os_error_text(ENOSPC),
         "no space is left for the file; free some space or write elsewhere"},
    };
    write("src/a.map", map_text());
    fs::create_directory(full);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Running run = start_as({"bake", "--in", "src", "--out", c.out}, c.arrange);
        const std::string told = run.first_line();
        const int code = run.end();
        if (code == engine_assets_test::kCannotBecomeOrdinaryUser) continue;  // no way here
        EXPECT_EQ(code, 1);
        EXPECT_EQ(told, "[IO_WRITE_FAILED] cannot claim " + c.out + " for this bake: " + c.message +
                            " (" + c.hint + ")");
        EXPECT_FALSE(fs::exists(dir_ / c.out));
    }
}

}  // namespace
