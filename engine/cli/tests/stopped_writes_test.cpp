// Outputs of whole runs in two hard places: named through another process's
// descriptor (the calling shell's standard output), and stopped by a signal while
// their bytes go to the disk.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine_process.hpp"

namespace {

namespace fs = std::filesystem;

using engine_cli_test::EngineProcess;
using engine_cli_test::Exec;

class StoppedWrites : public EngineProcess {
  protected:
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir_))
            out.insert(entry.path().filename().string());
        return out;
    }
};

// The shell appends to log.txt; the engine's output is named through the shell's
// own descriptor of it, by a link or through a link to its /proc folder. The log
// keeps its earlier line and the shell's later line lands after the output.
TEST_F(StoppedWrites, OutputThroughTheCallingShellsDescriptorIsAppended) {
    const Exec reference =
        engine({"save", "--scene", "demo.ron", "--tick", "5", "--out", "reference.json"});
    ASSERT_EQ(reference.code, 0) << reference.err;
    const std::string snapshot = read("reference.json");
    struct Case {
        std::string link;  // made by the shell, $$ its process id
        std::string out;
    };
    const std::vector<Case> cases = {
        {"ln -s /proc/$$/fd/1 to-shell", "to-shell"},
        {"ln -s /proc/$$ shell", "shell/fd/1"},
        {"ln -s /proc/self proc-self", "proc-self/fd/1"},
        {"ln -s /dev/fd fds", "fds/1"},
    };
    for (const Case& c : cases) {
        write("log.txt", "an earlier line\n");
        const std::string command = "cd '" + dir_.string() + "' && sh -c '" + c.link + " && '\\''" +
                                    ENGINE_EXECUTABLE +
                                    "'\\'' save --scene demo.ron --tick 5 --out " + c.out +
                                    " 2> stderr.txt; echo later' >> log.txt";
        ASSERT_EQ(std::system(command.c_str()), 0) << c.out;
        EXPECT_EQ(read("stderr.txt"), "") << c.out;
        const std::string log = read("log.txt");
        EXPECT_EQ(log.rfind("an earlier line\n" + snapshot, 0), 0u) << c.out << ":\n" << log;
        EXPECT_EQ(log.substr(log.size() - 6), "later\n") << c.out;
        fs::remove(dir_ / c.out.substr(0, c.out.find('/')));
    }
}

// Starts `engine args...` in the test's folder, stalled at its write's fsync by the
// preloaded library; returns its id once it stands there, its temporary made.
pid_t stalled_run(const fs::path& dir, const std::vector<std::string>& args) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
        if (::chdir(dir.c_str()) != 0) ::_exit(90);
        ::setenv("LD_PRELOAD", ENGINE_STALL_SHIM, 1);
        ::setenv("ENGINE_TEST_HOLD_FSYNC", std::to_string(ready[1]).c_str(), 1);
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(ENGINE_EXECUTABLE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ENGINE_EXECUTABLE, argv.data());
        ::_exit(91);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool stalled = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return stalled ? pid : -1;
}

const std::vector<std::vector<std::string>> kSingleWrites = {
    {"save", "--scene", "demo.ron", "--tick", "5", "--out", "target.json"},
    {"state", "--scene", "demo.ron", "--tick", "5", "--out", "target.json"},
    {"play", "--scene", "demo.ron", "--ticks", "5", "--record", "target.json"},
};

// Each atomic write of a run stopped by SIGINT, SIGTERM or SIGHUP while its bytes
// go to the disk: the run dies by the signal, the earlier file stands and no
// temporary is left. The stall comes from a preloaded fsync, not from timing.
TEST_F(StoppedWrites, AStoppedWriteLeavesNoTemporary) {
    write("rec/in.jsonl", "");
    for (const auto& args : kSingleWrites) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(args[0] + " stopped by " + std::to_string(signal));
            write("target.json", "the earlier file");
            const std::set<std::string> before = names();
            const pid_t pid = stalled_run(dir_, args);
            ASSERT_GT(pid, 0) << "the run never reached its write";
            EXPECT_EQ(names().size(), before.size() + 1) << "the temporary is there";
            ASSERT_EQ(::kill(pid, signal), 0);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_EQ(names(), before);
            EXPECT_EQ(read("target.json"), "the earlier file");
        }
    }
}

// A run killed outright (SIGKILL) cannot remove its temporary; the next run that
// writes the same target removes it, so killed runs do not pile temporaries up.
TEST_F(StoppedWrites, TheNextWriteRemovesWhatAKilledOneLeft) {
    for (const auto& args : kSingleWrites) {
        SCOPED_TRACE(args[0]);
        ASSERT_EQ(engine(args).code, 0);  // the files of a finished run, the target among them
        const std::set<std::string> before = names();
        for (int killed = 0; killed < 2; ++killed) {
            const pid_t pid = stalled_run(dir_, args);
            ASSERT_GT(pid, 0) << "the run never reached its write";
            ASSERT_EQ(::kill(pid, SIGKILL), 0);
            ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
        }
        EXPECT_EQ(names().size(), before.size() + 1) << "the last killed run's temporary";
        const Exec again = engine(args);
        ASSERT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(names(), before);
    }
}

}  // namespace
