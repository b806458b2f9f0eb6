// The file writer and reader against every kind of target: regular files, links,
// FIFOs and look-alike device nodes made in a scratch directory.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/file_read.hpp"
#include "engine/core/file_stage.hpp"
#include "engine/core/file_write.hpp"
#include "engine/core/inputs_seen.hpp"
#include "fault_calls.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = engine_core::files;

class FileIo : public ::testing::Test {
  public:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("engine_file_io_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path at(const std::string& name) const { return dir_ / name; }
    void put(const std::string& name, const std::string& text) const {
        std::ofstream(at(name), std::ios::binary) << text;
    }
    std::string get(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir_))
            out.insert(entry.path().filename().string());
        return out;
    }
    // A character device node with the numbers of a well-known one, made here so
    // that no test ever touches the real /dev entries.
    void device(const std::string& name, unsigned major_number, unsigned minor_number) const {
        ASSERT_EQ(::mknod(at(name).c_str(), S_IFCHR | 0666, makedev(major_number, minor_number)), 0)
            << std::strerror(errno);
    }

    fs::path dir_;
};

const std::string kLong250(250, 'n');
const std::string kLong255(255, 'n');
const std::string kLong256(256, 'n');

struct WriteCase {
    const char* label;
    std::function<void(FileIo&)> arrange;
    std::string target;           // the name written to
    int error;                    // expected errno, 0 for success
    std::string landed;           // the regular file holding the bytes afterwards ("" when none)
    std::set<std::string> after;  // every name in the directory afterwards
};

class FileWrite : public FileIo {
  public:
    void run(const WriteCase& c) {
        c.arrange(*this);
        auto failed = files::write_file(at(c.target), "new bytes");
        EXPECT_EQ(failed ? failed->error : 0, c.error)
            << c.label << (failed ? ": " + failed->reason() : "");
        if (!c.landed.empty()) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at(c.landed)))) << c.label;
            EXPECT_EQ(get(c.landed), "new bytes") << c.label;
        }
        EXPECT_EQ(names(), c.after) << c.label;
    }
};

TEST_F(FileWrite, EveryKindOfTargetByTheRules) {
    const auto nothing = [](FileIo&) {};
    const std::vector<WriteCase> cases = {
        {"no file yet", nothing, "out", 0, "out", {"out"}},
        {"regular file replaced",
         [](FileIo& t) { t.put("out", "old old old old"); },
         "out",
         0,
         "out",
         {"out"}},
        {"link written through to its target",
         [](FileIo& t) {
             t.put("real", "old");
             fs::create_symlink("real", t.at("link"));
         },
         "link",
         0,
         "real",
         {"link", "real"}},
        {"chain of links",
         [](FileIo& t) {
             t.put("real", "old");
             fs::create_symlink("real", t.at("one"));
             fs::create_symlink("one", t.at("two"));
         },
         "two",
         0,
         "real",
         {"one", "real", "two"}},
        {"dangling link creates its target",
         [](FileIo& t) { fs::create_symlink("made", t.at("link")); },
         "link",
         0,
         "made",
         {"link", "made"}},
        {"link into a subdirectory",
         [](FileIo& t) {
             fs::create_directories(t.at("sub"));
             t.put("sub/real", "old");
             fs::create_symlink("sub/real", t.at("link"));
         },
         "link",
         0,
         "sub/real",
         {"link", "sub"}},
        {"link loop",
         [](FileIo& t) {
             fs::create_symlink("b", t.at("a"));
             fs::create_symlink("a", t.at("b"));
         },
         "a",
         ELOOP,
         "",
         {"a", "b"}},
        {"directory", [](FileIo& t) { fs::create_directories(t.at("d")); }, "d", EISDIR, "", {"d"}},
        {"missing parent directory", nothing, "no/out", ENOENT, "", {}},
        {"null-like device stays a device",
         [](FileIo& t) { t.device("null", 1, 3); },
         "null",
         0,
         "",
         {"null"}},
        {"full-like device fails in place",
         [](FileIo& t) { t.device("full", 1, 7); },
         "full",
         ENOSPC,
         "",
         {"full"}},
        {"link to a full-like device",
         [](FileIo& t) {
             t.device("full", 1, 7);
             fs::create_symlink("full", t.at("link"));
         },
         "link",
         ENOSPC,
         "",
         {"full", "link"}},
        {"250-byte name", nothing, kLong250, 0, kLong250, {kLong250}},
        {"255-byte name replaced",
         [](FileIo& t) { t.put(kLong255, "old"); },
         kLong255,
         0,
         kLong255,
         {kLong255}},
        {"256-byte name leaves nothing", nothing, kLong256, ENAMETOOLONG, "", {}},
    };
    for (const WriteCase& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        run(c);
    }
}

// Names of a descriptor this process holds are written to that descriptor where
// it stands. Standard output is led onto a file or a pipe for the write alone.
TEST_F(FileIo, DescriptorNamesAreWrittenWhereTheDescriptorStands) {
    fs::create_symlink("/dev/stdout", at("to-stdout"));
    const std::vector<std::string> spellings = {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1",
                                                at("to-stdout").string()};
    enum class Onto { AppendedFile, FileAtItsEnd, Pipe };
    for (const Onto onto : {Onto::AppendedFile, Onto::FileAtItsEnd, Onto::Pipe}) {
        for (const std::string& name : spellings) {
            const std::string label =
                name + (onto == Onto::Pipe ? " on a pipe" : " on a file with earlier lines");
            put("log", "earlier lines\n");
            int ends[2] = {-1, -1};
            int target = -1;
            if (onto == Onto::Pipe) {
                ASSERT_EQ(::pipe(ends), 0);
                target = ends[1];
            } else {
                target = ::open(at("log").c_str(),
                                O_WRONLY | (onto == Onto::AppendedFile ? O_APPEND : 0));
                ASSERT_GE(target, 0);
                if (onto == Onto::FileAtItsEnd) ::lseek(target, 0, SEEK_END);
            }
            struct stat before {};
            ASSERT_EQ(::stat(at("log").c_str(), &before), 0);
            std::fflush(stdout);
            const int saved = ::dup(1);
            ASSERT_EQ(::dup2(target, 1), 1);
            const auto failed = files::write_file(name, "new bytes");
            std::fflush(stdout);
            ::dup2(saved, 1);
            ::close(saved);
            ::close(target);
            EXPECT_FALSE(failed) << label << ": " << failed->reason();
            if (onto == Onto::Pipe) {
                char buffer[64] = {};
                const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
                ::close(ends[0]);
                EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "new bytes")
                    << label;
                EXPECT_EQ(get("log"), "earlier lines\n") << label;
            } else {
                EXPECT_EQ(get("log"), "earlier lines\nnew bytes") << label;
                struct stat after {};
                ASSERT_EQ(::stat(at("log").c_str(), &after), 0);
                EXPECT_EQ(after.st_ino, before.st_ino) << label << ": the file was replaced";
            }
            EXPECT_EQ(names(), (std::set<std::string>{"log", "to-stdout"})) << label;
        }
    }
}

TEST_F(FileIo, LandingPathsFollowLinksAsTheWriterDoes) {
    fs::create_directories(at("sub"));
    put("sub/real", "x");
    fs::create_symlink("sub/real", at("link"));
    fs::create_symlink("sub/made", at("dangling"));
    fs::create_symlink("sub", at("folder"));
    const fs::path real_dir = fs::canonical(dir_);
    struct Case {
        fs::path name;
        fs::path lands;
    };
    const Case cases[] = {
        {at("out"), real_dir / "out"},
        {at("link"), real_dir / "sub" / "real"},
        {at("dangling"), real_dir / "sub" / "made"},
        {at("folder") / "real", real_dir / "sub" / "real"},
        {at("folder") / "new" / "deeper", real_dir / "sub" / "new" / "deeper"},
        {dir_ / "sub" / ".." / "sub" / "." / "real", real_dir / "sub" / "real"},
    };
    for (const Case& c : cases) EXPECT_EQ(files::landing_path(c.name), c.lands) << c.name;

    // A descriptor's name lands on the file it is open on, or stays a name on a pipe.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int file = ::open(at("sub/real").c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    const std::string on_file = "/dev/fd/" + std::to_string(file);
    const std::string on_pipe = "/proc/self/fd/" + std::to_string(ends[1]);
    EXPECT_EQ(files::landing_path(on_file), real_dir / "sub" / "real");
    EXPECT_EQ(files::landing_path(on_pipe), fs::path("/dev/fd/" + std::to_string(ends[1])));
    ::close(file);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST_F(FileIo, FifoIsWrittenInPlace) {
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    // A reader held open first, so that opening the FIFO for writing does not wait.
    const int reader = ::open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(files::write_file(at("pipe"), "through the pipe"));
    char buffer[64] = {};
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "through the pipe");
    EXPECT_TRUE(fs::is_fifo(at("pipe")));
    EXPECT_EQ(names(), std::set<std::string>{"pipe"});
}

TEST_F(FileIo, ReplacementKeepsPermissionBits) {
    put("private", "old");
    fs::permissions(at("private"), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_FALSE(files::write_file(at("private"), "new"));
    EXPECT_EQ(fs::status(at("private")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(get("private"), "new");
}

// A writable file whose directory takes no new name: /proc holds such files, and
// this holds for root too, who may create files in any ordinary directory.
TEST_F(FileIo, WritableFileInADirectoryThatTakesNoNewNameIsWrittenInPlace) {
    const fs::path comm = "/proc/thread-self/comm";
    ASSERT_FALSE(files::write_file(comm, "file-io-test"));
    std::ifstream in(comm);
    std::string name;
    std::getline(in, name);
    EXPECT_EQ(name, "file-io-test");
}

// Descriptor names reached another way than by their usual spelling: through a
// user's link to /proc/self, /dev/fd or /proc, and the descriptor entries of
// another process (a calling shell's standard output, say). Each is written
// through the file the descriptor is open on, appended, never replaced.
TEST_F(FileIo, DescriptorsReachedAnotherWayAreWrittenThroughTheOpenFile) {
    put("log", "");
    const int own = ::open(at("log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(own, 0);
    // Another process holding the log open for appending until told to write last.
    int number[2];
    int go[2];
    ASSERT_EQ(::pipe(number), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::fflush(nullptr);
    const pid_t other = ::fork();
    if (other == 0) {
        ::close(go[1]);
        const int fd = ::open(at("log").c_str(), O_WRONLY | O_APPEND);
        (void)!::write(number[1], &fd, sizeof fd);
        char byte = 0;
        while (::read(go[0], &byte, 1) > 0) {
        }
        (void)!::write(fd, "later\n", 6);
        ::_exit(0);
    }
    ::close(go[0]);
    int theirs = -1;
    ASSERT_EQ(::read(number[0], &theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
    const std::string own_fd = std::to_string(own);
    const std::string their_fd = std::to_string(theirs);
    const std::string other_pid = std::to_string(other);
    fs::create_symlink("/proc/self", at("self"));
    fs::create_symlink("/dev/fd", at("fds"));
    fs::create_symlink("/proc/thread-self", at("thread"));
    fs::create_symlink("/proc", at("proc"));
    fs::create_symlink("/proc/" + other_pid + "/fd/" + their_fd, at("to-other"));
    fs::create_symlink("/proc/" + other_pid, at("other"));
    const std::vector<std::string> names_written = {
        at("self").string() + "/fd/" + own_fd,
        at("fds").string() + "/" + own_fd,
        at("thread").string() + "/fd/" + own_fd,
        at("proc").string() + "/" + std::to_string(::getpid()) + "/fd/" + own_fd,
        "/proc/" + other_pid + "/fd/" + their_fd,
        at("to-other").string(),
        at("other").string() + "/fd/" + their_fd,
    };
    struct stat before {};
    ASSERT_EQ(::stat(at("log").c_str(), &before), 0);
    for (const std::string& name : names_written) {
        put("log", "earlier lines\n");
        const auto failed = files::write_file(name, "new bytes");
        EXPECT_FALSE(failed) << name << ": " << failed->reason();
        EXPECT_EQ(get("log"), "earlier lines\nnew bytes") << name;
        struct stat after {};
        ASSERT_EQ(::stat(at("log").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << name << ": the file was replaced";
        EXPECT_TRUE(fs::is_symlink(at("self"))) << name;
    }
    EXPECT_EQ(files::landing_path(at("to-other")), fs::canonical(at("log")));
    // The other process's later lines still reach the log.
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_EQ(get("log"),
              "earlier lines\nnew bytes"
              "later\n");
    ::close(own);
    ::close(number[0]);
    ::close(number[1]);
}

// A write stopped by SIGINT, SIGTERM or SIGHUP while its bytes go to the disk:
// the temporary is removed, an earlier file stays as it was, and the process dies
// by the signal.
TEST_F(FileIo, AStoppedWriteLeavesNoTemporary) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(std::to_string(signal) + (earlier ? " over a file" : " as a new file"));
            fs::remove_all(dir_);
            fs::create_directories(dir_);
            if (earlier) put("out", "old");
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0) {
                for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
                engine_core_test::fault::hold_next_fsync(ready[1]);
                (void)files::write_file(at("out"), "new bytes");
                ::_exit(3);
            }
            ::close(ready[1]);
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ::close(ready[0]);
            EXPECT_EQ(names().size(), earlier ? 2u : 1u) << "the temporary is there";
            ASSERT_EQ(::kill(pid, signal), 0);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_EQ(names(), earlier ? std::set<std::string>{"out"} : std::set<std::string>{});
            if (earlier) {
                EXPECT_EQ(get("out"), "old");
            }
        }
    }
}

// Runs `body` in a child process and returns what it wrote to the descriptor it
// is given, or nullopt when the child could not set up (exit 77).
std::optional<std::string> child_reports(const std::function<void(int)>& body) {
    int report[2];
    if (::pipe(report) != 0) return std::nullopt;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        body(report[1]);
        ::_exit(0);
    }
    ::close(report[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
    return out;
}

// A private mount namespace for this child, so that a mount there stays there.
bool own_mounts() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Makes `folder` a file system of `type` ("tmpfs", "ramfs") that only its owner may
// add names to, holding "out" with "old" that anyone may write, fills it with
// `filler` bytes and turns this child into an ordinary user. False where the
// system gives no way to.
bool refused_names_on(const fs::path& folder, const char* type, const char* options,
                      std::size_t filler) {
    if (::getuid() != 0 || !own_mounts()) return false;
    if (::mount("none", folder.c_str(), type, 0, options) != 0) return false;
    std::ofstream(folder / "out") << "old";
    fs::permissions(folder / "out", fs::perms::all);
    if (filler > 0) {
        std::ofstream fill(folder / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        for (std::size_t n = 0; n < filler && fill; n += block.size()) fill << block;
    }
    return ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::access(folder.c_str(), W_OK) != 0;
}

// The writer falls back to writing in place only where the directory refuses a
// new name and the file may be written; a full disk leaves the file untouched,
// also when writing in place, and a file system that cannot reserve the space
// for writing in place refuses the write, the old content kept.
TEST_F(FileIo, OnlyARefusedNewNameLeadsToWritingInPlace) {
    struct Case {
        const char* label;
        std::function<bool(const fs::path& folder)> arrange;  // in the child; false: skip
        int error;
        std::string content;
        std::string bytes = "new bytes";
        bool unreserved = false;
    };
    const std::string large(64 * 1024, 'n');
    const std::vector<Case> cases = {
        {"no inode left for a temporary",
         [](const fs::path& folder) {
             if (!own_mounts()) return false;
             if (::mount("none", folder.c_str(), "tmpfs", 0, "size=64k,nr_inodes=2") != 0)
                 return false;
             std::ofstream(folder / "out") << "old";
             return true;
         },
         ENOSPC, "old"},
        {"no permission for a new name",
         [](const fs::path& folder) {
             std::ofstream(folder / "out") << "old";
             fs::permissions(folder / "out", fs::perms::all);
             fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
             if (::getuid() == 0) return ::setgid(65534) == 0 && ::setuid(65534) == 0;
             return ::access(folder.c_str(), W_OK) != 0;
         },
         0, "new bytes"},
        {"no permission for a new name, in place on a full disk",
         [](const fs::path& folder) {
             return refused_names_on(folder, "tmpfs", "size=256k,mode=0755", 1024 * 1024);
         },
         ENOSPC, "old", large},
        {"no permission for a new name, in place with room to spare",
         [](const fs::path& folder) {
             return refused_names_on(folder, "tmpfs", "size=1m,mode=0755", 0);
         },
         0, large, large},
        {"no permission for a new name, in place where space cannot be reserved",
         [](const fs::path& folder) { return refused_names_on(folder, "ramfs", "mode=0755", 0); },
         EOPNOTSUPP, "old", large, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path folder = at("folder");
        fs::remove_all(folder);
        fs::create_directories(folder);
        const auto report = child_reports([&](int out) {
            if (!c.arrange(folder)) ::_exit(77);
            const auto failed = files::write_file(folder / "out", c.bytes);
            std::ifstream in(folder / "out", std::ios::binary);
            const std::string text = std::to_string(failed ? failed->error : 0) +
                                     (failed && failed->unreserved ? " unreserved" : "") + "\n" +
                                     std::string(std::istreambuf_iterator<char>(in), {});
            (void)!::write(out, text.data(), text.size());
        });
        if (!report) {
            std::cout << c.label << ": this system gives no way to arrange it\n";
            continue;
        }
        EXPECT_EQ(*report,
                  std::to_string(c.error) + (c.unreserved ? " unreserved" : "") + "\n" + c.content);
    }
}

// A child stopped inside its write of `file`, its temporary made; its id.
pid_t stalled_write_of(const fs::path& file) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        engine_core_test::fault::hold_next_fsync(ready[1]);
        (void)files::write_file(file, "never");
        ::_exit(3);
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    return pid;
}

void killed(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The temporaries in `folder`.
std::set<std::string> temporaries_in(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".tmp-", 0) == 0) found.insert(name);
    }
    return found;
}

// A write killed outright (SIGKILL) cannot remove its temporary; the next write
// of the same target removes it, and leaves the temporary of a write that still
// runs, and those of other targets.
TEST_F(FileIo, TheNextWriteRemovesWhatAKilledWriteOfItsTargetLeft) {
    const auto stalled_write = [this](const std::string& name) {
        return stalled_write_of(at(name));
    };
    put("out", "old");
    const pid_t living = stalled_write("out");
    killed(stalled_write("out"));
    killed(stalled_write("other"));
    EXPECT_EQ(names().size(), 4u) << "three temporaries beside the target";
    ASSERT_FALSE(files::write_file(at("out"), "new"));
    EXPECT_EQ(get("out"), "new");
    std::set<std::string> left = names();
    left.erase("out");
    ASSERT_EQ(left.size(), 2u) << "the living write's and the other target's";
    killed(living);
    ASSERT_FALSE(files::write_file(at("out"), "newer"));
    ASSERT_FALSE(files::write_file(at("other"), "other"));
    EXPECT_EQ(names(), (std::set<std::string>{"other", "out"}));
}

// Makes this child unable to add names to `folder` while the file "out" in it,
// holding `old`, stays writable: as root by becoming an ordinary user, otherwise
// by taking the folder's write bit. False where that cannot be done.
bool in_place_only(const fs::path& folder, const std::string& old) {
    std::ofstream(folder / "out", std::ios::binary) << old;
    fs::permissions(folder / "out", fs::perms::all);
    if (::getuid() == 0) {
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return false;
    } else {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    return ::access(folder.c_str(), W_OK) != 0 && ::access((folder / "out").c_str(), W_OK) == 0;
}

// A stop signal that comes while a file is written over in place, after its new
// bytes went and before it is cut to their length (the signal is raised from
// within the write, at its cut), waits for the cut: the file holds the new
// content whole, never the new bytes over the old tail.
TEST_F(FileIo, AStopSignalDuringAnInPlaceWriteLeavesOneWholeVersion) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const fs::path folder = at("folder");
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
            if (!in_place_only(folder, "the old content, longer than the new")) ::_exit(77);
            engine_core_test::fault::on_ftruncate([signal](int) { ::raise(signal); });
            (void)files::write_file(folder / "out", "the new content");
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no way to arrange it";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        std::ifstream in(folder / "out", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the new content");
        EXPECT_TRUE(temporaries_in(folder).empty());
    }
}

// Reserving the space for a write in place may be cut short by a signal that the
// process handles (EINTR): it is tried again, and the write goes through.
TEST_F(FileIo, AnInterruptedReservationIsTriedAgain) {
    const fs::path folder = at("folder");
    fs::create_directories(folder);
    const auto report = child_reports([&](int out) {
        if (!in_place_only(folder, "the old content")) ::_exit(77);
        engine_core_test::fault::interrupt_next_fallocates(2);
        const auto failed = files::write_file(folder / "out", "the new content");
        std::ifstream in(folder / "out", std::ios::binary);
        const std::string text = std::to_string(failed ? failed->error : 0) + " " +
                                 std::string(std::istreambuf_iterator<char>(in), {});
        (void)!::write(out, text.data(), text.size());
    });
    if (!report) GTEST_SKIP() << "no way to arrange it";
    EXPECT_EQ(*report, "0 the new content");
}

// Content larger than the process's limit on file size is refused before a byte
// is written, replacing, in place or staged: the old content stays whole, nothing
// is left behind, and the process is not ended by SIGXFSZ. Content just at the
// limit is written.
TEST_F(FileIo, AWritePastTheFileSizeLimitIsRefusedWithTheOldContentWhole) {
    enum class Way { NewFile, Replacing, InPlace, Staged };
    struct Case {
        const char* label;
        Way way;
        std::size_t bytes;
        std::string report;  // errno, the limit refused at, the file's content afterwards
    };
    const std::string at_limit(1024, 'n');
    const std::vector<Case> cases = {
        {"a new file", Way::NewFile, 4096, "27 1024\n<none>"},
        {"replacing a file", Way::Replacing, 4096, "27 1024\nold"},
        {"written in place", Way::InPlace, 4096, "27 1024\nold"},
        {"staged", Way::Staged, 4096, "27\nold"},
        {"just at the limit, replacing", Way::Replacing, 1024, "0\n" + at_limit},
        {"just at the limit, in place", Way::InPlace, 1024, "0\n" + at_limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path folder = at("folder");
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.way == Way::Replacing || c.way == Way::Staged) std::ofstream(folder / "out") << "old";
        const auto report = child_reports([&](int out) {
            if (c.way == Way::InPlace && !in_place_only(folder, "old")) ::_exit(77);
            const rlimit limit{1024, 1024};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(77);
            const std::string bytes(c.bytes, 'n');
            std::string text;
            if (c.way == Way::Staged) {
                files::StagedFiles staged;
                const auto failed = staged.stage(folder / "out", bytes);
                text = std::to_string(failed ? failed->error : 0);
            } else {
                const auto failed = files::write_file(folder / "out", bytes);
                text = std::to_string(failed ? failed->error : 0);
                if (failed && failed->size_limit) {
                    text += " " + std::to_string(*failed->size_limit);
                    if (failed->reason().find(
                            "limit on the size of a file (ulimit -f: 1024 bytes)") ==
                        std::string::npos)
                        text += " " + failed->reason();
                }
            }
            std::ifstream in(folder / "out", std::ios::binary);
            text += "\n" + (in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<none>");
            (void)!::write(out, text.data(), text.size());
        });
        if (!report) {
            std::cout << c.label << ": this system gives no way to arrange it\n";
            continue;
        }
        EXPECT_EQ(*report, c.report);
        EXPECT_TRUE(temporaries_in(folder).empty());
    }
}

// Below a folder this process may pass through but not read (mode 0711, as homes
// and shared roots often are), the next write of a target still removes what a
// killed write of it left: that folder shows this process no mark of a living run.
TEST_F(FileIo, AnUnreadableFolderAboveKeepsNoDeadTemporary) {
    const fs::path locked = at("locked");
    const fs::path folder = locked / "open";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);
    const auto report = child_reports([&](int out) {
        if (::getuid() == 0) {
            fs::permissions(locked,
                            fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(77);
        } else {
            fs::permissions(locked, fs::perms::owner_write | fs::perms::owner_exec);
        }
        const int probe = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (probe >= 0 || errno != EACCES) ::_exit(77);
        killed(stalled_write_of(folder / "out"));
        std::string text = std::to_string(temporaries_in(folder).size());
        const auto failed = files::write_file(folder / "out", "new");
        text += " " + std::to_string(failed ? failed->error : 0) + " " +
                std::to_string(temporaries_in(folder).size());
        (void)!::write(out, text.data(), text.size());
    });
    if (!report) GTEST_SKIP() << "no folder this process may pass through but not read";
    EXPECT_EQ(*report, "1 0 0") << "temporaries before, the write's errno, temporaries after";
}

// A process lists a folder at its first write there and again once its writes
// there reach the number of entries the last listing read. So a temporary that a
// run killed after that listing left is taken by then; and a folder removed and
// made anew, even where it gets the inode of the old one, is listed at its first
// write.
TEST_F(FileIo, WritesIntoOneFolderStillTakeWhatKilledWritesLeft) {
    for (int i = 0; i < 8; ++i) put("earlier-" + std::to_string(i), "x");
    ASSERT_FALSE(files::write_file(at("first"), "listed"));
    const std::size_t entries = names().size() + 2;  // with "." and ".."
    killed(stalled_write_of(at("out")));
    ASSERT_EQ(temporaries_in(dir_).size(), 1u);
    std::size_t writes = 0;
    while (!temporaries_in(dir_).empty() && writes <= entries) {
        ASSERT_FALSE(files::write_file(at("out"), "new"));
        ++writes;
    }
    EXPECT_TRUE(temporaries_in(dir_).empty()) << "after " << writes << " writes";

    const fs::path sub = at("sub");
    fs::create_directories(sub);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_FALSE(files::write_file(sub / "out", "listed"));
        fs::remove_all(sub);
        fs::create_directories(sub);
        killed(stalled_write_of(sub / "out"));
        ASSERT_EQ(temporaries_in(sub).size(), 1u);
        ASSERT_FALSE(files::write_file(sub / "out", "new"));
        EXPECT_TRUE(temporaries_in(sub).empty());
    }
}

// The descriptors this process holds open on `folder`.
std::size_t descriptors_on(const fs::path& folder) {
    struct stat wanted {};
    if (::stat(folder.c_str(), &wanted) != 0) return 0;
    std::size_t held = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        struct stat open {};
        const int fd = std::atoi(entry.path().filename().c_str());
        if (::fstat(fd, &open) == 0 && open.st_dev == wanted.st_dev && open.st_ino == wanted.st_ino)
            ++held;
    }
    return held;
}

// A write that has returned holds no descriptor of its folder, whether it made the
// file, replaced one, or first took what a killed write left there: the folder's
// file system can be unmounted while the process goes on.
TEST_F(FileIo, AReturnedWriteHoldsNoDescriptorOfItsFolder) {
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> arrange;
    };
    const std::vector<Case> cases = {
        {"a new file", [](const fs::path&) {}},
        {"replacing a file",
         [](const fs::path& folder) { std::ofstream(folder / "out") << "old"; }},
        {"after a killed write",
         [](const fs::path& folder) { killed(stalled_write_of(folder / "out")); }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        const fs::path folder = at("folder-" + std::to_string(i));
        fs::create_directories(folder);
        cases[i].arrange(folder);
        ASSERT_FALSE(files::write_file(folder / "out", "new"));
        EXPECT_EQ(descriptors_on(folder), 0u);
        EXPECT_TRUE(temporaries_in(folder).empty());
    }
    const fs::path mounted = at("mounted");
    fs::create_directories(mounted);
    const auto report = child_reports([&](int out) {
        if (::getuid() != 0 || !own_mounts() ||
            ::mount("none", mounted.c_str(), "tmpfs", 0, "size=1m") != 0)
            ::_exit(77);
        const auto failed = files::write_file(mounted / "out", "new");
        const std::string text =
            std::to_string(failed ? failed->error : 0) + " " +
            (::umount2(mounted.c_str(), 0) == 0 ? "unmounted" : std::strerror(errno));
        (void)!::write(out, text.data(), text.size());
    });
    if (!report) {
        std::cout << "no file system of its own to mount here: unmounting not tried\n";
        return;
    }
    EXPECT_EQ(*report, "0 unmounted");
}

struct ReadCase {
    const char* label;
    std::function<void(FileIo&)> arrange;
    std::string source;
    std::uint64_t bound;
    int error;
    std::string bytes;
};

TEST_F(FileIo, ReadsWithinTheBoundOrSaysWhy) {
    const auto nothing = [](FileIo&) {};
    const std::vector<ReadCase> cases = {
        {"regular file", [](FileIo& t) { t.put("f", "abc"); }, "f", 16, 0, "abc"},
        {"exactly the bound", [](FileIo& t) { t.put("f", "abcd"); }, "f", 4, 0, "abcd"},
        {"regular file past the bound", [](FileIo& t) { t.put("f", "abcde"); }, "f", 4, EFBIG, ""},
        {"endless zero-like device", [](FileIo& t) { t.device("zero", 1, 5); }, "zero", 100000,
         EFBIG, ""},
        {"empty null-like device", [](FileIo& t) { t.device("null", 1, 3); }, "null", 16, 0, ""},
        {"directory", [](FileIo& t) { fs::create_directories(t.at("d")); }, "d", 16, EISDIR, ""},
        {"missing", nothing, "absent", 16, ENOENT, ""},
        {"link to a file",
         [](FileIo& t) {
             t.put("f", "abc");
             fs::create_symlink("f", t.at("l"));
         },
         "l", 16, 0, "abc"},
    };
    for (const ReadCase& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.arrange(*this);
        const auto out = files::read_file(at(c.source), {c.bound, "a test file"});
        EXPECT_EQ(out.error, c.error) << c.label << ": " << out.error_text();
        EXPECT_EQ(out.bytes, c.bytes) << c.label;
    }
}

TEST_F(FileIo, ReadFailuresOfSpecialFilesAreValues) {
    // Reading a process's own memory from offset 0 fails with an I/O error.
    const auto memory = files::read_file("/proc/self/mem", {1024, "a test file"});
    EXPECT_EQ(memory.error, EIO);
    EXPECT_FALSE(memory.missing());

    const auto past = files::read_file("/proc/self/mem", {0, "a test file"});
    const engine_core::EngineError error =
        files::read_error("the test file", "/proc/self/mem", past);
    EXPECT_EQ(error.code(), engine_core::ErrorCode::IoReadFailed);
    EXPECT_EQ(error.message(),
              "cannot read the test file /proc/self/mem: Input/output error (os error 5)");

    put("big", std::string(10, 'x'));
    const auto big = files::read_file(at("big"), {4, "a settings file"});
    EXPECT_TRUE(big.too_large());
    EXPECT_EQ(big.error_text(), "larger than 4 bytes, the most a settings file may hold");
}

TEST_F(FileIo, FifoIsReadToItsEnd) {
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    std::thread writer(
        [this] { std::ofstream(at("pipe"), std::ios::binary) << std::string(100000, 'p'); });
    const auto out = files::read_file(at("pipe"), {1u << 20, "a test file"});
    writer.join();
    EXPECT_EQ(out.error, 0);
    EXPECT_EQ(out.bytes, std::string(100000, 'p'));
}

TEST_F(FileIo, FilesReadAreKnownByAnyPathThatStillLeadsToThem) {
    put("read.txt", "input");
    put("other.txt", "other");
    ASSERT_TRUE(files::read_file(at("read.txt"), files::bounds::kScene).ok());
    fs::create_symlink("read.txt", at("link.txt"));
    fs::create_hard_link(at("read.txt"), at("hard.txt"));
    struct Case {
        const char* path;
        bool known;
    };
    const Case cases[] = {
        {"read.txt", true},   {"link.txt", true},     {"hard.txt", true},
        {"other.txt", false}, {"missing.txt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files::input_behind(at(c.path)).has_value(), c.known) << c.path;
    }
    EXPECT_EQ(files::input_behind(at("hard.txt")), at("read.txt"));

    // A new file under the name it was read by is not the input (its inode may even
    // be one a removed input had).
    put("new.txt", "new");
    fs::rename(at("new.txt"), at("read.txt"));
    EXPECT_FALSE(files::input_behind(at("read.txt")));
}

}  // namespace
