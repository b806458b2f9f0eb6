#include "engine/core/inputs_seen.hpp"

#include <sys/stat.h>

#include <mutex>
#include <vector>

namespace engine_core::files {

namespace {

struct Seen {
    dev_t device;
    ino_t inode;
    std::filesystem::path path;
};

struct Registry {
    std::mutex lock;
    std::vector<Seen> files;
};

Registry& registry() {
    static Registry* const r = new Registry();  // never destroyed: usable until exit
    return *r;
}

}  // namespace

void note_input(int fd, const std::filesystem::path& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    // The same inode under another name stays a separate entry: the older name may
    // have been removed and its inode handed to this new file.
    for (const Seen& s : r.files) {
        if (s.device == info.st_dev && s.inode == info.st_ino && s.path == path) return;
    }
    r.files.push_back({info.st_dev, info.st_ino, path});
}

std::optional<std::filesystem::path> input_behind(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    Registry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    for (const Seen& s : r.files) {
        if (s.device != info.st_dev || s.inode != info.st_ino) continue;
        // An input removed since may have left its inode to a new file: only a path
        // that still leads to the same file counts.
        struct stat now {};
        if (::stat(s.path.c_str(), &now) == 0 && now.st_dev == s.device && now.st_ino == s.inode) {
            return s.path;
        }
    }
    return std::nullopt;
}

}  // namespace engine_core::files
