#pragma once
// Runs the `engine` executable in a private temporary directory and collects its
// exit code, standard output and standard error; for tests of whole tool runs.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace engine_cli_test {

struct Exec {
    int code = -1;
    std::string out;
    std::string err;
    nlohmann::json json() const { return nlohmann::json::parse(out); }
};

class EngineProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("engine_cli_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
                info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        write("demo.ron", kDemoScene);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    /// The scene every test finds as demo.ron in its directory.
    static constexpr const char* kDemoScene =
        "(format: 1, name: \"demo\", simulation: Some((demo: \"skirmish\", seed: 7, rate_hz: "
        "60)))\n";

    void write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Runs the engine in the scratch directory; standard output goes to `out_to`
    // (a name in that directory), `out` is what stdout.txt then holds.
    Exec engine(const std::vector<std::string>& args,
                const std::string& out_to = "stdout.txt") const {
        return engine_then(args, "> '" + out_to + "'");
    }

    // Runs the engine with standard output led by the shell text `out_to`, such
    // as ">> log.txt" or "| cat > piped.txt".
    Exec engine_then(const std::vector<std::string>& args, const std::string& out_to) const {
        std::string command = "cd '" + dir_.string() + "' && '" ENGINE_EXECUTABLE "'";
        for (const std::string& a : args) command += " '" + a + "'";
        command += " 2> stderr.txt " + out_to;
        const int status = std::system(command.c_str());
        Exec e;
        e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        e.out = read("stdout.txt");
        e.err = read("stderr.txt");
        return e;
    }

    std::filesystem::path dir_;
};

}  // namespace engine_cli_test
