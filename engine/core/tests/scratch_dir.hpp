#pragma once
// A fresh directory for one test's files under the system's temporary directory.
// Its name carries the process id and a counter, so tests running in parallel
// processes, or several in one process, never share files; it is removed with
// everything in it when the object goes.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace engine_core_test {

struct ScratchDir {
    std::filesystem::path dir;

    explicit ScratchDir(std::string_view tag) {
        static int counter = 0;
        dir = std::filesystem::temp_directory_path() /
              (std::string(tag) + "-" + std::to_string(static_cast<long>(::getpid())) + "-" +
               std::to_string(counter++));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    /// Writes `bytes` to `rel` below the directory, making the folders on the way.
    std::filesystem::path write(const std::string& rel, const std::string& bytes) const {
        const std::filesystem::path p = dir / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p;
    }

    /// Makes the folder `rel` below the directory.
    std::filesystem::path mkdir(const std::string& rel) const {
        std::filesystem::create_directories(dir / rel);
        return dir / rel;
    }
};

}  // namespace engine_core_test
