#pragma once
// The ways a claim's lock file goes while its claim holds it: removed (as an
// age-based clean-up of /tmp does), or replaced by another file.

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace engine_core_test {

struct LockFileTakenAway {
    const char* label;
    std::function<void(const std::filesystem::path& lock_file)> take_away;
};

inline std::vector<LockFileTakenAway> ways_a_lock_file_is_taken_away() {
    namespace fs = std::filesystem;
    return {
        {"removed", [](const fs::path& lock_file) { fs::remove(lock_file); }},
        {"replaced by another file",
         [](const fs::path& lock_file) {
             const fs::path other = lock_file.parent_path() / "other";
             std::ofstream(other) << "";
             fs::rename(other, lock_file);
         }},
    };
}

}  // namespace engine_core_test
