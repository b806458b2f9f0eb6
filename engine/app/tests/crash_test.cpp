/*
 * Checks where a crash report is written, what it says and that the process still dies by the
 * expected signal. Naming and the choice of place are tested directly. Fatal endings run in a
 * forked child, because hooks and signal handlers belong to the whole process and the ending kills
 * it; the parent then examines the wait status, the report and the captured standard error. The
 * later tests put links, FIFOs and other obstacles under the report's name and expect the next
 * candidate to be used.
 */
#include <gtest/gtest.h>
#include <csignal>
#include <functional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine/app/crash.hpp"
#include "engine/core/panic.hpp"

namespace {

namespace fs = std::filesystem;
using namespace engine_app::shell;
using engine_core::EngineError;
using engine_core::ErrorCode;

class CrashFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and a random number keep runs at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("crash-test-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file that does not exist reads as an empty string, so a report that was never written
    // shows up as a failed comparison.
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
};

TEST_F(CrashFile, NameAndCandidates) {
    // The name keeps the stem of the executable and drops its directory and extension.
    EXPECT_EQ(crash_file_name("/games/spiel.exe"), "spiel-fehler.txt");
    EXPECT_EQ(crash_file_name("morvane"), "morvane-fehler.txt");
    // The byte FF is not valid UTF-8 and becomes U+FFFD, the bytes EF BF BD. The literals are
    // split because the `e` that follows would otherwise be read as another hex digit of the
    // escape.
    EXPECT_EQ(crash_file_name(std::string("/x/sp\xff"
                                          "el.exe")),
              "sp\xef\xbf\xbd"
              "el-fehler.txt");

    // The order matters: the place beside the executable is tried before the temporary directory.
    const auto both = error_file_candidates_for("/games/spiel.exe", fs::path("/tmp"));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], fs::path("/games/spiel-fehler.txt"));
    EXPECT_EQ(both[1], fs::path("/tmp/spiel-fehler.txt"));
    // A bare name gives no directory to write beside, so only the temporary one is left. A path
    // ending in a slash has no stem and gives no candidate at all.
    EXPECT_EQ(error_file_candidates_for("spiel.exe", fs::path("/tmp")),
              std::vector<fs::path>{fs::path("/tmp/spiel-fehler.txt")});
    EXPECT_TRUE(error_file_candidates_for("/games/", fs::path("/tmp")).empty());

    // The running test executable has a directory and a stem.
    const auto own = error_file_candidates();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.back().filename().string(), "engine_app_tests-fehler.txt");
}

TEST_F(CrashFile, AdviceStartsWithTheRequest) {
    EXPECT_EQ(crash_advice().rfind("Send this whole file.", 0), 0u);
    EXPECT_EQ(panic_report("boom"), "panic: boom\n\n" + std::string(crash_advice()) + "\n");
}

TEST_F(CrashFile, ErrorReportGoesToTheFirstWritablePlace) {
    const EngineError error(ErrorCode::WindowUnavailable, "no window");
    // The same text is expected in the file and on standard error, where a line about the place
    // follows it.
    const std::string text = error.to_json() + "\n\n" + std::string(crash_advice()) + "\n";
    // The folder `absent` is never created, so opening this path fails; the writer is not expected
    // to create folders.
    const fs::path missing = dir_ / "absent" / "spiel-fehler.txt";
    const fs::path beside = dir_ / "spiel-fehler.txt";
    const fs::path temp = dir_ / "tmp-spiel-fehler.txt";

    struct Case {
        std::vector<fs::path> candidates;
        std::optional<fs::path> written;
    };
    // Covers the first place being writable, a fallback to the second, a single place that fails,
    // and an empty list.
    for (const Case& c : {Case{{beside, temp}, beside}, Case{{missing, temp}, temp},
                          Case{{missing}, std::nullopt}, Case{{}, std::nullopt}}) {
        // Removed before each case, so that a file left by the previous one cannot pass for a
        // fresh report.
        fs::remove(beside);
        fs::remove(temp);
        std::ostringstream err;
        const EngineError back = report_windowed_error(error, c.candidates, err);
        // The error comes back unchanged whether or not a file could be written.
        EXPECT_EQ(back, error);
        if (c.written) {
            EXPECT_EQ(slurp(*c.written), text);
            EXPECT_EQ(err.str(), text + "\nwritten to " + c.written->string() + "\n");
        } else {
            EXPECT_EQ(err.str(), text + "\nnowhere to write this down, so it stands here only\n");
        }
    }
    // An existing file is replaced, not appended to.
    std::ofstream(beside) << "an older, much longer crash report that must disappear entirely";
    std::ostringstream err;
    (void)report_windowed_error(error, {beside}, err);
    // The old content is longer than nothing and must leave no tail behind the new text.
    EXPECT_EQ(slurp(beside), text);
}

// Runs `body` in a child process with standard error sent to `err_file`; returns
// the child's wait status.
template <typename F>
int in_child(const fs::path& err_file, F body) {
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Exit status 99 means standard error could not be redirected. _exit skips the exit
        // handlers and static destructors copied from the parent; a body that returns ends with 0,
        // which the callers' signal checks reject.
        if (!std::freopen(err_file.c_str(), "w", stderr)) ::_exit(99);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST_F(CrashFile, PanicWritesTheFileAndStillReachesTheOldHook) {
    const fs::path file = dir_ / "spiel-fehler.txt";
    const fs::path other = dir_ / "other-fehler.txt";
    const fs::path err = dir_ / "stderr.txt";
    const int status = in_child(err, [&] {
        // Installed inside the child, so the test process keeps its own hook. It stands for a hook
        // that was there before the crash hook and must still be called.
        engine_core::take_and_set_panic_hook([](std::string_view s) {
            std::fprintf(stderr, "old hook: %.*s\n", static_cast<int>(s.size()), s.data());
        });
        // The first candidate lies in a folder that does not exist, so the report has to move on
        // to the second.
        install_panic_hook_with([&] {
            return std::vector<fs::path>{dir_ / "absent" / "x.txt", file};
        });
        // A second installation does nothing: no second file, no second message.
        install_panic_hook_with([&] { return std::vector<fs::path>{other}; });
        // The expected text finds this call by counting back from its own __LINE__, so adding or
        // removing a line between the two breaks the test.
        engine_core::panic("a match in progress has a world");
    });
    // The description names this file and the line of the panic above.
    const std::string description =
        "engine/app/tests/crash_test.cpp:" + std::to_string(__LINE__ - 4) +
        ": a match in progress has a world";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(slurp(file), panic_report(description));
    EXPECT_FALSE(fs::exists(other));
    // The whole output is compared: the earlier hook speaks once, and the default message does not
    // appear beside it.
    EXPECT_EQ(slurp(err), "old hook: " + description + "\n");
}

TEST_F(CrashFile, PanicWithoutEarlierHookPrintsTheUsualMessageOnce) {
    const fs::path file = dir_ / "spiel-fehler.txt";
    const fs::path err = dir_ / "stderr.txt";
    // An earlier error file is overwritten by the panic.
    std::ostringstream ignored;
    (void)report_windowed_error(EngineError(ErrorCode::GpuNoAdapter, "none"), {file}, ignored);
    // Captured once in the parent and handed to the panic, so that the child's report and the
    // expected text name the same place.
    const engine_core::SourceLocation where = engine_core::SourceLocation::current();
    const int status = in_child(err, [&] {
        install_panic_hook_with([&] { return std::vector<fs::path>{file}; });
        engine_core::panic("broken", where);
    });
    const std::string description = engine_core::panic_description("broken", where);
    EXPECT_EQ(description,
              "engine/app/tests/crash_test.cpp:" + std::to_string(where.line()) + ": broken");
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    // The abort that ends the panic does not overwrite the panic's own report.
    EXPECT_EQ(slurp(file), panic_report(description));
    // With no earlier hook the message is printed with the prefix `fatal: `, and exactly once.
    EXPECT_EQ(slurp(err), "fatal: " + description + "\n");
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wterminate"
[[noreturn]] void throw_through_noexcept() noexcept {
    throw std::runtime_error("the device was lost");
}
#pragma GCC diagnostic pop

TEST_F(CrashFile, FatalEndingsOtherThanPanicsAreWrittenToo) {
    struct Case {
        const char* label;
        std::function<void()> crash;
        int signal;
        std::string description;
    };
    // The signals are raised instead of provoked, because a real bad access or division by zero is
    // undefined behaviour. Both terminate cases end in SIGABRT, yet the report must give the cause
    // and not just name the abort.
    const std::vector<Case> cases = {
        {"abort inside a library", [] { std::abort(); }, SIGABRT, "fatal signal SIGABRT, an abort"},
        {"invalid memory access", [] { ::raise(SIGSEGV); }, SIGSEGV,
         "fatal signal SIGSEGV, an invalid memory access"},
        {"bus error", [] { ::raise(SIGBUS); }, SIGBUS, "fatal signal SIGBUS, a bus error"},
        {"arithmetic fault", [] { ::raise(SIGFPE); }, SIGFPE,
         "fatal signal SIGFPE, an arithmetic fault"},
        {"illegal instruction", [] { ::raise(SIGILL); }, SIGILL,
         "fatal signal SIGILL, an illegal instruction"},
        {"uncaught exception", [] { throw_through_noexcept(); }, SIGABRT,
         "terminate called after an uncaught exception: the device was lost"},
        {"terminate without exception", [] { std::terminate(); }, SIGABRT,
         "terminate called without an active exception"},
    };
    for (const Case& c : cases) {
        const fs::path file = dir_ / "spiel-fehler.txt";
        // Without this, the report of the previous case could be mistaken for this one's.
        fs::remove(file);
        const int status = in_child(dir_ / "stderr.txt", [&] {
            install_panic_hook_with([&] {
                return std::vector<fs::path>{dir_ / "absent" / "x.txt", file};
            });
            c.crash();
        });
        EXPECT_TRUE(WIFSIGNALED(status)) << c.label;
        // Writing the report must not change how the process ends: the parent still sees the
        // original signal.
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.label;
        EXPECT_EQ(slurp(file), panic_report(c.description)) << c.label;
    }
}

}  // namespace

namespace {

TEST_F(CrashFile, ALinkUnderTheFileNameIsNotFollowed) {
    // The temporary directory is shared: a link there must not redirect the report.
    const fs::path victim = dir_ / "victim.txt";
    std::ofstream(victim) << "keep me";
    const fs::path trap = dir_ / "morvane-fehler.txt";
    fs::create_symlink(victim, trap);
    const fs::path fallback = dir_ / "second" / "morvane-fehler.txt";
    fs::create_directories(fallback.parent_path());
    // The link points to a writable file, so an open that followed it would succeed and return
    // `trap`. Getting the fallback back shows that the link was refused.
    const auto written = write_first({trap, fallback}, "report");
    EXPECT_EQ(written, fallback);
    EXPECT_EQ(slurp(victim), "keep me");
    EXPECT_EQ(slurp(fallback), "report");
}

// A crash file name taken by something that is not a regular file is passed
// over like a link: a FIFO with no reader would hold the game at its first error,
// and a device or a FIFO with a reader would swallow the report.
TEST_F(CrashFile, APlaceThatIsNotARegularFileIsPassedOver) {
    const fs::path trap = dir_ / "morvane-fehler.txt";
    const fs::path fallback = dir_ / "second" / "morvane-fehler.txt";
    fs::create_directories(fallback.parent_path());
    struct Case {
        const char* label;
        std::function<void()> arrange;
        fs::file_type kind;
        bool held_open;  // a reader holds the FIFO open
    };
    // A failed ASSERT inside a lambda leaves the lambda only, not the test around it.
    const auto fifo = [&] { ASSERT_EQ(::mkfifo(trap.c_str(), 0600), 0); };
    // Creating the device node takes the CAP_MKNOD privilege on Linux, so that case depends on the
    // rights of the user running the tests.
    const std::vector<Case> cases = {
        {"FIFO without a reader", fifo, fs::file_type::fifo, false},
        {"FIFO with a reader", fifo, fs::file_type::fifo, true},
        {"null-like device",
         [&] { ASSERT_EQ(::mknod(trap.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
         fs::file_type::character, false},
        {"directory", [&] { fs::create_directories(trap); }, fs::file_type::directory, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(trap);
        fs::remove(fallback);
        c.arrange();
        // O_NONBLOCK lets this open return although nobody writes yet. With a reader present a
        // writer can open the FIFO without waiting, so a non-blocking open alone does not rule it
        // out.
        const int reader = c.held_open ? ::open(trap.c_str(), O_RDONLY | O_NONBLOCK) : -1;

        EXPECT_EQ(write_first({trap, fallback}, "report"), fallback) << c.label;
        EXPECT_EQ(slurp(fallback), "report") << c.label;

        // The handlers of fatal signals pass it over too.
        fs::remove(fallback);
        // The same obstacle is tried again through a fatal signal, with the fallback removed so
        // that the handler has to write it anew.
        const int status = in_child(dir_ / "stderr.txt", [&] {
            install_panic_hook_with([&] { return std::vector<fs::path>{trap, fallback}; });
            ::raise(SIGSEGV);
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << c.label;
        EXPECT_EQ(slurp(fallback), panic_report("fatal signal SIGSEGV, an invalid memory access"))
            << c.label;

        // symlink_status looks at the entry itself. The obstacle must still be what it was,
        // neither deleted nor replaced by a regular file.
        EXPECT_EQ(fs::symlink_status(trap).type(), c.kind) << c.label;
        if (reader >= 0) {
            char byte = 0;
            // 0 means that no writer is left and -1 that nothing is there to read; a positive
            // count would be part of a report.
            EXPECT_LE(::read(reader, &byte, 1), 0) << c.label << ": the FIFO got bytes";
            ::close(reader);
        }
    }
}

// A hard link planted under the crash file's name, beside the executable or in the
// shared temporary directory, is passed over like a symbolic link: writing through
// it would truncate the file it shares.
TEST_F(CrashFile, AHardLinkUnderTheFileNameIsPassedOver) {
    // Everything stays under one directory because hard links cannot cross file systems.
    const fs::path victim = dir_ / "victim.txt";
    const fs::path fallback = dir_ / "second" / "morvane-fehler.txt";
    fs::create_directories(fallback.parent_path());
    struct Case {
        const char* label;
        fs::path trap;
    };
    // The link's folder makes no difference: both names lead to the same file as the victim's.
    const std::vector<Case> cases = {
        {"beside the victim", dir_ / "morvane-fehler.txt"},
        {"in another folder", dir_ / "tmp" / "morvane-fehler.txt"},
    };
    for (const Case& c : cases) {
        fs::create_directories(c.trap.parent_path());
        // Removes only this name; the content lives on under the victim's.
        fs::remove(c.trap);
        fs::remove(fallback);
        std::ofstream(victim) << "keep me";
        // Unlike a symbolic link, this entry counts as a regular file, so a check of the file type
        // alone would let it through.
        fs::create_hard_link(victim, c.trap);

        EXPECT_EQ(write_first({c.trap, fallback}, "report"), fallback) << c.label;
        EXPECT_EQ(slurp(fallback), "report") << c.label;

        // The handlers of fatal signals pass it over too.
        fs::remove(fallback);
        const int status = in_child(dir_ / "stderr.txt", [&] {
            install_panic_hook_with([&] { return std::vector<fs::path>{c.trap, fallback}; });
            ::raise(SIGSEGV);
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << c.label;
        EXPECT_EQ(slurp(fallback), panic_report("fatal signal SIGSEGV, an invalid memory access"))
            << c.label;
        // Read after both the direct write and the signal handler, so a truncation by either one
        // would show.
        EXPECT_EQ(slurp(victim), "keep me") << c.label;
    }
}

}  // namespace
