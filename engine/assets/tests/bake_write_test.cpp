// The bake's writer of single files says why a write failed as the engine's other
// writers do: the system's text, or the writer's own account where that says more
// (a write refused before a byte of it was written).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bake_temp_dir.hpp"
#include "engine/assets/bake_common.hpp"
#include "engine/core/text.hpp"

namespace {

namespace fs = std::filesystem;

// The message of a bake write of `bytes` bytes to `path`, made in a child process
// whose limit on file size is 16 bytes; "" when the write succeeded.
std::string message_of_write(const fs::path& path, std::size_t bytes) {
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        const rlimit limit{16, 16};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(77);
        const std::vector<std::uint8_t> content(bytes, 'b');
        const auto written = engine_assets::bake::write_file(path, content);
        const std::string text = written ? "" : written.error().message();
        (void)!::write(report[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "the child ended otherwise";
}

TEST(BakeWrite, AFailedWriteSaysWhy) {
    const fs::path dir = engine_assets_test::scratch_dir("bake-write");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto shown = [](const fs::path& p) { return engine_core::text::display_path(p); };
    struct Case {
        const char* label;
        fs::path path;
        std::size_t bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"within the limit", dir / "small.bin", 16, ""},
        {"past the limit on file size", dir / "large.bin", 64,
         "cannot write " + shown(dir / "large.bin") +
             ": the new content is larger than this process's limit on the size of a file "
             "(ulimit -f: 16 bytes), so not a byte of it was written (File too large); the file "
             "was left as it was"},
        {"into a missing folder", dir / "missing" / "out.bin", 8,
         "cannot write " + shown(dir / "missing" / "out.bin") +
             ": No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_of_write(c.path, c.bytes), c.message) << c.label;
    EXPECT_FALSE(fs::exists(dir / "large.bin"));
    fs::remove_all(dir);
}

// The system's errors read as the system words them, a file too large for its
// file system too: that EFBIG is no reader's size bound.
TEST(BakeWrite, SystemErrorsReadInTheSystemsWords) {
    EXPECT_EQ(engine_assets::bake::os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(engine_assets::bake::os_error_text(EFBIG), "File too large (os error 27)");
}

}  // namespace
