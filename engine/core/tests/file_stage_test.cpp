// Several files written as one: the temporaries' names, the sweep of what killed
// runs left, a commit that cannot be undone whole, and stop signals that land on
// another thread while a commit runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/file_primitives.hpp"
#include "engine/core/file_stage.hpp"
#include "engine/core/file_write.hpp"
#include "fault_calls.hpp"
#include "scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = engine_core::files;
namespace primitives = engine_core::files::primitives;
namespace fault = engine_core_test::fault;
using engine_core_test::ScratchDir;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every entry below `root` with its bytes ("<dir>" for a folder).
std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        tree[name] = entry.is_directory() ? "<dir>" : slurp(entry.path());
    }
    return tree;
}

bool holds_temporaries(const fs::path& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().filename().string().rfind(primitives::kTemporaryPrefix, 0) == 0)
            return true;
    }
    return false;
}

TEST(TemporaryNames, CarryTheirTargetAndAreKnownOnlyForIt) {
    const std::string long_a = std::string(250, 'a') + "-one";
    const std::string long_b = std::string(250, 'a') + "-two";
    const std::string made = primitives::temporary_name("manifest.ron", 0x0123456789abcdefULL);
    EXPECT_EQ(made.rfind(".tmp-0123456789abcdef-", 0), 0u) << made;
    EXPECT_EQ(made.substr(made.size() - 13), ".manifest.ron");
    EXPECT_EQ(primitives::backup_name("a.terrain", 0x0123456789abcdefULL),
              "a.terrain.backup-0123456789abcdef");
    struct Case {
        std::string name;
        std::string target;
        bool known;
    };
    const std::vector<Case> cases = {
        {made, "manifest.ron", true},
        {made, "manifest.ro", false},
        {primitives::temporary_name("a.terrain", 7), "a.terrain", true},
        {primitives::temporary_name("a.terrain", 7), "b.terrain", false},
        {primitives::temporary_name(long_a, 7), long_a, true},
        // Cut to the same first bytes, still told apart by the checksum.
        {primitives::temporary_name(long_a, 7), long_b, false},
        {".tmp-4000000-1", "a.terrain", false},
        {".tmp-0000000000000007-0000000000000000.a.terrain", "a.terrain", false},
        {"a.terrain", "a.terrain", false},
        // A kept backup is named for what it holds, and is no temporary.
        {primitives::backup_name("a.terrain", 7), "a.terrain", false},
        {primitives::backup_name(long_a, 7), long_a, false},
    };
    for (const Case& c : cases) {
        EXPECT_LE(c.name.size(), 255u);
        EXPECT_EQ(primitives::is_temporary_of(c.name, c.target), c.known)
            << c.name << " for " << c.target;
    }
}

// A child process that marks `folder` as a living run's and lives until killed;
// its id once the mark is made, or -1.
pid_t mark_in_child(const fs::path& folder) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        files::FolderMark mark;
        const char byte = mark.mark(folder) == 0 ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool marked = ::read(ready[0], &byte, 1) == 1 && byte == 1;
    ::close(ready[0]);
    return marked ? pid : -1;
}

void end_child(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// Only a temporary this tool made for one of the targets, on a regular file whose
// owner's lock nobody holds, in folders no living run marks, is removed.
TEST(StaleTemporaries, OnlyAbandonedTemporariesOfTheTargetsAreRemoved) {
    ScratchDir s("stale-sweep");
    const fs::path target = s.write("out/a.terrain", "baked");
    const std::string mine = primitives::temporary_name("a.terrain", 11);
    struct Case {
        const char* label;
        std::function<fs::path()> arrange;  // the entry the case puts down
        bool removed;
    };
    int held = -1;
    pid_t marker = -1;
    std::optional<files::FolderMark> own_mark;
    const std::vector<Case> cases = {
        {"abandoned temporary of a target", [&] { return s.write("out/" + mine, "x"); }, true},
        {"temporary in a folder a living run marks",
         [&] {
             marker = mark_in_child(s.dir / "out");
             EXPECT_GT(marker, 0);
             return s.write("out/" + mine, "x");
         },
         false},
        {"temporary below a folder a living run marks",
         [&] {
             marker = mark_in_child(s.dir);
             EXPECT_GT(marker, 0);
             return s.write("out/" + mine, "x");
         },
         false},
        {"temporary in a folder this process marks",
         [&] {
             own_mark.emplace();
             EXPECT_EQ(own_mark->mark(s.dir / "out"), 0);
             return s.write("out/" + mine, "x");
         },
         false},
        {"temporary beside a folder a living run marks",
         [&] {
             marker = mark_in_child(s.mkdir("out/sub"));
             EXPECT_GT(marker, 0);
             return s.write("out/" + mine, "x");
         },
         true},
        {"temporary whose owner still holds its lock",
         [&] {
             const fs::path p = s.write("out/" + mine, "x");
             held = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
             EXPECT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
             return p;
         },
         false},
        {"a user's file in the old temporary form",
         [&] { return s.write("out/.tmp-4000000-1", "notes"); }, false},
        {"a user's file below the output", [&] { return s.write("out/notes/.tmp-4000000-1", "n"); },
         false},
        {"temporary of a file this run does not write",
         [&] { return s.write("out/" + primitives::temporary_name("b.terrain", 11), "x"); }, false},
        {"temporary of a target in another folder",
         [&] { return s.write("elsewhere/" + mine, "x"); }, false},
        {"a folder under a temporary's name", [&] { return s.mkdir("out/" + mine); }, false},
        {"a link under a temporary's name",
         [&] {
             const fs::path p = s.dir / "out" / mine;
             fs::create_symlink(target, p);
             return p;
         },
         false},
    };
    for (const Case& c : cases) {
        const fs::path entry = c.arrange();
        files::remove_stale_temporaries({target, s.dir / "out" / "manifest.ron"});
        EXPECT_EQ(!fs::exists(fs::symlink_status(entry)), c.removed) << c.label;
        EXPECT_EQ(slurp(target), "baked") << c.label;
        if (held >= 0) ::close(held);
        held = -1;
        end_child(marker);
        own_mark.reset();
        fs::remove_all(entry);
    }
}

// A run holds its temporary's own lock while a sweep lists the folder, then marks
// the folder and lets the lock go (as a set of staged files closes a temporary
// once its folder is marked) right before the sweep takes that lock: at no moment
// was the temporary without a mark, so it stays. The sweep found a dead temporary
// first, before the mark was made: an answer about the marks taken then does not
// hold for the later one.
TEST(StaleTemporaries, TheMarksAreTestedForEachTemporaryAfterItsOwnLock) {
    ScratchDir s("stale-late-mark");
    const fs::path target = s.write("out/a.bin", "old");
    s.write("out/" + primitives::temporary_name("a.bin", 1), "x");
    s.write("out/" + primitives::temporary_name("a.bin", 2), "x");
    // The sweep meets them in the folder's order: the first is the dead one.
    std::vector<fs::path> listed;
    for (const auto& entry : fs::directory_iterator(s.dir / "out")) {
        if (entry.path().filename().string().rfind(primitives::kTemporaryPrefix, 0) == 0)
            listed.push_back(entry.path());
    }
    ASSERT_EQ(listed.size(), 2u);
    const fs::path dead = listed[0];
    const fs::path living = listed[1];

    int go[2];
    int done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::fflush(nullptr);
    pid_t run = ::fork();
    if (run == 0) {
        const int own = ::open(living.c_str(), O_RDONLY | O_CLOEXEC);
        char byte = own >= 0 && ::flock(own, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
        (void)!::write(done[1], &byte, 1);
        if (::read(go[0], &byte, 1) != 1) ::_exit(3);
        files::FolderMark mark;
        byte = mark.mark(s.dir / "out") == 0 ? 1 : 0;
        ::close(own);
        (void)!::write(done[1], &byte, 1);
        for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(done[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1) << "the living run holds its temporary's lock";

    struct stat living_file {};
    ASSERT_EQ(::stat(living.c_str(), &living_file), 0);
    bool marked = false;
    fault::on_flock([&](int fd, int) {
        struct stat locked {};
        if (marked || ::fstat(fd, &locked) != 0 || locked.st_ino != living_file.st_ino) return;
        marked = true;
        char signal = 1;
        char answer = 0;
        (void)!::write(go[1], &signal, 1);
        EXPECT_EQ(::read(done[0], &answer, 1), 1);
        EXPECT_EQ(answer, 1) << "the living run marked the folder";
    });
    files::remove_stale_temporaries({target});
    fault::on_flock({});
    EXPECT_TRUE(marked) << "the sweep came to the living run's temporary";
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(living));
    end_child(run);
    for (int fd : {go[0], go[1], done[0], done[1]}) ::close(fd);
}

// A staged set over earlier files: the commit sweeps a killed run's temporary and
// leaves a living one's.
TEST(StaleTemporaries, ACommitSweepsBesideItsTargets) {
    ScratchDir s("stale-commit");
    const fs::path abandoned = s.write("out/" + primitives::temporary_name("a.bin", 1), "x");
    const fs::path living = s.write("out/" + primitives::temporary_name("a.bin", 2), "x");
    const int lock = ::open(living.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    {
        files::StagedFiles staged;
        ASSERT_FALSE(staged.stage(s.dir / "out" / "a.bin", "new"));
        ASSERT_FALSE(staged.commit());
    }
    ::close(lock);
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(living));
    EXPECT_EQ(slurp(s.dir / "out" / "a.bin"), "new");
}

// Renames that fail in a commit: the files renamed before are put back from their
// backups, and a backup that cannot be put back is kept and named.
TEST(StagedFiles, ABackupThatCannotBePutBackIsKeptAndNamed) {
    struct Case {
        const char* label;
        std::vector<int> renames;  // errno of each rename of the commit, 0 to let it pass
        std::string a_after;       // what a.bin holds afterwards
        bool kept;                 // a backup of a.bin stays, holding its earlier bytes
        bool locked = false;       // another program holds a lock on a.bin meanwhile
        int relink = 0;            // errno of a link to a lasting backup name, 0 to let it pass
    };
    const std::vector<Case> cases = {
        {"the second rename fails", {0, EIO, 0}, "old a", false},
        {"the second rename and the way back fail", {0, EIO, EIO}, "new a", true},
        {"the second rename fails, a.bin locked by another", {0, EIO, 0}, "old a", false, true},
        {"the second rename, the way back and a new link fail",
         {0, EIO, EIO},
         "new a",
         true,
         false,
         EMLINK},
    };
    for (const Case& c : cases) {
        ScratchDir s("stage-backup");
        const fs::path a = s.write("out/a.bin", "old a");
        s.write("out/sub/b.bin", "old b");
        const int lock = c.locked ? ::open(a.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (c.locked) {
            ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        }
        std::optional<files::StageFailure> failed;
        {
            files::StagedFiles staged;
            ASSERT_FALSE(staged.stage(s.dir / "out" / "a.bin", "new a"));
            ASSERT_FALSE(staged.stage(s.dir / "out" / "sub" / "b.bin", "new b"));
            fault::on_rename([&c](int call) {
                return call < static_cast<int>(c.renames.size()) ? c.renames[call] : 0;
            });
            fault::on_link([&c](const char*, const char* to) {
                return std::string_view(to).find(".backup-") != std::string_view::npos ? c.relink
                                                                                       : 0;
            });
            failed = staged.commit();
            fault::on_rename({});
            fault::on_link({});
        }
        if (lock >= 0) ::close(lock);
        ASSERT_TRUE(failed) << c.label;
        EXPECT_EQ(failed->error, EIO) << c.label;
        EXPECT_EQ(failed->path, s.dir / "out" / "sub" / "b.bin") << c.label;
        EXPECT_EQ(slurp(s.dir / "out" / "a.bin"), c.a_after) << c.label;
        EXPECT_EQ(slurp(s.dir / "out" / "sub" / "b.bin"), "old b") << c.label;
        if (c.kept) {
            ASSERT_EQ(failed->kept.size(), 1u) << c.label;
            const std::string kept = failed->kept[0].filename().string();
            EXPECT_EQ(kept.rfind("a.bin.backup-", 0), 0u) << kept;
            EXPECT_EQ(failed->kept[0].parent_path(), s.dir / "out");
            EXPECT_EQ(slurp(failed->kept[0]), "old a") << c.label;
            // The only copy of the earlier content outlives the next commit's sweep.
            files::StagedFiles next;
            ASSERT_FALSE(next.stage(s.dir / "out" / "a.bin", "newer a"));
            ASSERT_FALSE(next.commit());
            EXPECT_EQ(slurp(failed->kept[0]), "old a") << c.label;
        } else {
            EXPECT_TRUE(failed->kept.empty()) << c.label;
            EXPECT_FALSE(holds_temporaries(s.dir)) << c.label;
        }
    }
}

// Puts another file at `name` in one step, as another run's rename onto its target
// does (without the steered `rename`, so as not to count as one of the set's).
void put_other_file_at(const fs::path& name, const std::string& bytes) {
    const fs::path written = name.parent_path() / "other-run.part";
    std::ofstream(written, std::ios::binary) << bytes;
    ASSERT_EQ(::renameat(AT_FDCWD, written.c_str(), AT_FDCWD, name.c_str()), 0) << name;
}

// A commit fails after renaming a.bin into place, and before its undo another run
// writes a.bin: that run's file stays. Where nobody did, the set's own file is
// still undone: the earlier one put back, or a new one removed. Also on a file
// system that cannot exchange two names, where the name is looked at first.
TEST(StagedFiles, AnUndoLeavesATargetAnotherRunWroteMeanwhile) {
    struct Case {
        const char* label;
        bool earlier;        // a.bin stood before the commit
        bool other_run;      // another run writes a.bin before the undo
        int put_back_error;  // errno of the first rename of the way back, 0 to let it pass
        std::optional<std::string> a_after;  // what a.bin holds afterwards
    };
    const std::vector<Case> cases = {
        {"earlier file, nobody else", true, false, 0, "old a"},
        {"earlier file, another run wrote it", true, true, 0, "other a"},
        {"earlier file, nobody else, no exchange", true, false, EINVAL, "old a"},
        {"earlier file, another run wrote it, no exchange", true, true, EINVAL, "other a"},
        {"new file, nobody else", false, false, 0, std::nullopt},
        {"new file, another run wrote it", false, true, 0, "other a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir s("stage-undo-other");
        const fs::path a = s.dir / "out" / "a.bin";
        if (c.earlier) s.write("out/a.bin", "old a");
        s.write("out/sub/b.bin", "old b");
        std::optional<files::StageFailure> failed;
        {
            files::StagedFiles staged;
            ASSERT_FALSE(staged.stage(a, "new a"));
            ASSERT_FALSE(staged.stage(s.dir / "out" / "sub" / "b.bin", "new b"));
            fault::on_rename([&](int call) {
                if (call == 1 && c.other_run) put_other_file_at(a, "other a");
                if (call == 1) return EIO;
                return call == 2 ? c.put_back_error : 0;
            });
            failed = staged.commit();
            fault::on_rename({});
        }
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->error, EIO);
        EXPECT_TRUE(failed->kept.empty());
        std::map<std::string, std::string> expected{{"sub", "<dir>"}, {"sub/b.bin", "old b"}};
        if (c.a_after) expected["a.bin"] = *c.a_after;
        EXPECT_EQ(tree_of(s.dir / "out"), expected);
    }
}

// A staged file's temporary name taken by another file before the set is undone,
// by its end or by a stop signal: that file stays, while the set's other
// temporary and the folder made for it go.
TEST(StagedFiles, AnUndoLeavesATemporaryNameAnotherFileTook) {
    const auto stage_then_lose_a_name = [](const ScratchDir& s, files::StagedFiles& staged) {
        if (staged.stage(s.dir / "out" / "a.bin", "new a") ||
            staged.stage(s.dir / "out" / "new" / "c.bin", "new c"))
            return false;
        for (const auto& entry : fs::directory_iterator(s.dir / "out")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(primitives::kTemporaryPrefix, 0) != 0) continue;
            put_other_file_at(entry.path(), "another run's file");
            return true;
        }
        return false;
    };
    for (const bool by_signal : {false, true}) {
        SCOPED_TRACE(by_signal ? "stopped by a signal" : "ended");
        ScratchDir s("stage-undo-temporary");
        s.write("out/a.bin", "old a");
        if (by_signal) {
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0) {
                std::signal(SIGTERM, SIG_DFL);
                sigset_t none;
                sigemptyset(&none);
                ::sigprocmask(SIG_SETMASK, &none, nullptr);
                files::StagedFiles staged;
                if (!stage_then_lose_a_name(s, staged)) ::_exit(4);
                ::raise(SIGTERM);
                ::_exit(5);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        } else {
            files::StagedFiles staged;
            ASSERT_TRUE(stage_then_lose_a_name(s, staged));
        }
        auto tree = tree_of(s.dir / "out");
        EXPECT_EQ(tree.size(), 2u);
        if (tree.size() != 2u) continue;
        EXPECT_EQ(tree["a.bin"], "old a");
        tree.erase("a.bin");
        EXPECT_EQ(tree.begin()->first.rfind(primitives::kTemporaryPrefix, 0), 0u)
            << tree.begin()->first;
        EXPECT_EQ(tree.begin()->second, "another run's file");
    }
}

// Each staged temporary is closed once written and its folder marked instead, so a
// set of more files than the process may hold open (soft and hard limit alike)
// stages and commits: in one folder, and in a folder each below a claimed one.
TEST(StagedFiles, MoreFilesThanTheDescriptorLimitAreStaged) {
    struct Case {
        const char* label;
        bool claimed;
        std::function<std::string(int)> name;  // of the i-th file below the output
    };
    const std::vector<Case> cases = {
        {"one folder", false, [](int i) { return std::to_string(i) + ".bin"; }},
        {"a folder each below a claimed one", true,
         [](int i) { return "d" + std::to_string(i) + "/x.bin"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir s("stage-many");
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit limit{32, 32};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(77);
            files::StagedFiles staged;
            if (c.claimed && staged.claim(s.dir / "out")) ::_exit(3);
            for (int i = 0; i < 100; ++i) {
                if (staged.stage(s.dir / "out" / c.name(i), "x")) ::_exit(4);
            }
            ::_exit(staged.commit() ? 5 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "the limit on descriptors cannot be set";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(slurp(s.dir / "out" / c.name(i)), "x") << i;
        EXPECT_FALSE(holds_temporaries(s.dir));
    }
}

// A claim keeps out other claims, never the writes of its own process: a single
// write and an unclaimed set into the claimed folder go through while it is held.
TEST(StagedFiles, AClaimedFolderStillTakesTheOwnProcesssOtherWrites) {
    ScratchDir s("stage-claimed");
    {
        files::StagedFiles claimed;
        ASSERT_FALSE(claimed.claim(s.dir / "out"));
        ASSERT_FALSE(claimed.stage(s.dir / "out" / "a.bin", "claimed a"));
        ASSERT_FALSE(files::write_file(s.dir / "out" / "b.bin", "written b"));
        {
            files::StagedFiles other;
            ASSERT_FALSE(other.stage(s.dir / "out" / "c.bin", "other c"));
            ASSERT_FALSE(other.commit());
        }
        ASSERT_FALSE(claimed.commit());
    }
    // The claim's lock file stays, empty, beside what was written.
    EXPECT_EQ(tree_of(s.dir / "out"), (std::map<std::string, std::string>{{".engine-claim", ""},
                                                                          {"a.bin", "claimed a"},
                                                                          {"b.bin", "written b"},
                                                                          {"c.bin", "other c"}}));
}

// A child that stages files over an earlier set (one in a folder it makes) and
// commits them, with a second thread running that does not hold the stop
// signals, so a signal sent to the process may land on either. `during_commit`
// runs before each rename of the commit.
pid_t commit_in_child(const fs::path& out, std::function<void(int)> during_commit) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    std::thread([] {
        for (;;) ::pause();
    }).detach();
    files::StagedFiles staged;
    for (const char* name : {"a.bin", "b.bin", "new/c.bin", "manifest"}) {
        if (staged.stage(out / name, std::string("new ") + name)) ::_exit(4);
    }
    if (during_commit) {
        fault::on_rename([during_commit](int call) {
            during_commit(call);
            return 0;
        });
    }
    ::_exit(staged.commit() ? 5 : 0);
}

std::map<std::string, std::string> earlier_set(const ScratchDir& s) {
    s.write("out/a.bin", "old a");
    s.write("out/b.bin", "old b");
    s.write("out/manifest", "old manifest");
    return tree_of(s.dir / "out");
}

const std::map<std::string, std::string> kNewSet = {{"a.bin", "new a.bin"},
                                                    {"b.bin", "new b.bin"},
                                                    {"new", "<dir>"},
                                                    {"new/c.bin", "new new/c.bin"},
                                                    {"manifest", "new manifest"}};

// The stop signal is sent from within the commit, while its thread holds the
// signals: it lands on the second thread, whose clean-up must wait for the commit.
TEST(StagedFiles, AStopSignalOnAnotherThreadWaitsForTheCommit) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const int at : {0, 2}) {
            SCOPED_TRACE(std::to_string(signal) + " at rename " + std::to_string(at));
            ScratchDir s("stage-thread");
            earlier_set(s);
            const pid_t pid = commit_in_child(s.dir / "out", [signal, at](int call) {
                if (call != at) return;
                ::kill(::getpid(), signal);
                // Time for the other thread's handler to act, were it not held off.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            });
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_EQ(tree_of(s.dir / "out"), kNewSet);
        }
    }
}

// Signals at random moments: afterwards the earlier set or the new one stands
// whole, and no temporary or made folder is left.
TEST(StagedFiles, StopSignalsAtRandomMomentsLeaveOneWholeSet) {
    std::mt19937 random(20261218);
    int old_sets = 0;
    int new_sets = 0;
    for (int run = 0; run < 20; ++run) {
        ScratchDir s("stage-random");
        const auto before = earlier_set(s);
        const pid_t pid = commit_in_child(s.dir / "out", {});
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
        ::kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const auto after = tree_of(s.dir / "out");
        if (after == before) {
            ++old_sets;
        } else {
            EXPECT_EQ(after, kNewSet) << "run " << run;
            ++new_sets;
        }
    }
    RecordProperty("old_sets", old_sets);
    RecordProperty("new_sets", new_sets);
}

}  // namespace
