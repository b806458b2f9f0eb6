// The game started where no window can open, with a FIFO named like its crash
// file beside it: the start fails at once and the report lands in the temporary
// directory, the FIFO untouched. Runs a copy of the executable in a scratch folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(CrashFileAtStart, AFifoBesideTheExecutableIsPassedOver) {
    const fs::path dir =
        fs::temp_directory_path() / ("morvane-crash-start-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "tmp");
    fs::copy_file(MORVANE_EXECUTABLE, dir / "morvane");
    const fs::path fifo = dir / "morvane-fehler.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // No display for the window library, and a temporary directory of the test's own.
    const std::string command = "cd '" + dir.string() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "
                                "TMPDIR='" +
                                (dir / "tmp").string() + "' ./morvane > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    const fs::path landed = dir / "tmp" / "morvane-fehler.txt";
    const std::string report = slurp(landed);
    EXPECT_EQ(report.rfind("{\"level\":\"error\",\"code\":\"WINDOW_UNAVAILABLE\"", 0), 0u)
        << report;
    const std::string err = slurp(dir / "err.txt");
    EXPECT_NE(err.find("written to " + landed.string() + "\n"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_fifo(fifo));
    fs::remove_all(dir);
}

}  // namespace
