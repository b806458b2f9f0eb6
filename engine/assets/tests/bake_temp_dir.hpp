#pragma once
// A scratch directory per test process, so parallel test runs never share files.

#include <unistd.h>

#include <filesystem>
#include <string>

namespace engine_assets_test {

inline std::filesystem::path scratch_dir(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           (name + "-" + std::to_string(static_cast<long>(::getpid())));
}

}  // namespace engine_assets_test
