#pragma once
// Input trees a bake cannot walk whole: a file at a path longer than PATH_MAX
// (made and removed through directory descriptors, since no path reaches it), and
// a folder that can be listed but not entered, which only holds against an
// ordinary user: root enters anything, so such a run drops to "nobody" first.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace engine_assets_test {

/// The name of each folder of a deep tree: 20 of them nest past PATH_MAX.
inline std::string deep_folder_name() {
    return std::string(250, 'd');
}

/// Makes `depth` nested folders below `root` and the file `leaf` with `bytes` in
/// the deepest; returns the path of the file (longer than PATH_MAX at depth 20).
inline std::filesystem::path make_deep_tree(const std::filesystem::path& root, int depth,
                                            const std::string& leaf, const std::string& bytes) {
    std::filesystem::path path = root;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        const std::string name = deep_folder_name();
        (void)::mkdirat(fd, name.c_str(), 0755);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        path /= name;
    }
    if (fd < 0) return {};
    const int file = ::openat(fd, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(fd);
    if (file < 0) return {};
    const bool whole =
        ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(file);
    return whole ? path / leaf : std::filesystem::path();
}

/// A deep tree below `root` with `leaf` at its bottom; returns the first entry a
/// walk from `spelled_root` (the same folder, as the walk names it) cannot reach:
/// the first whose path is PATH_MAX bytes or longer.
inline std::filesystem::path deep_tree_beyond_reach(const std::filesystem::path& root,
                                                    const std::filesystem::path& spelled_root,
                                                    const std::string& leaf,
                                                    const std::string& bytes) {
    const std::filesystem::path deep = make_deep_tree(root, 20, leaf, bytes);
    std::filesystem::path reached = spelled_root;
    for (const auto& part : deep.lexically_relative(root)) {
        reached /= part;
        if (reached.native().size() >= PATH_MAX) break;
    }
    return reached;
}

/// Leaves `folder` readable, so it can be listed, but takes the right to enter it.
inline void forbid_entering(const std::filesystem::path& folder) {
    using std::filesystem::perms;
    std::filesystem::permissions(folder,
                                 perms::owner_read | perms::group_read | perms::others_read);
}

/// Removes `name` below the folder open at `parent` with everything in it, at any depth.
inline void remove_tree_at(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        (void)::unlinkat(parent, name, 0);
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string child = entry->d_name;
        if (child != "." && child != "..") remove_tree_at(::dirfd(dir), child.c_str());
    }
    ::closedir(dir);
    (void)::unlinkat(parent, name, AT_REMOVEDIR);
}

/// Removes the top folder of a deep tree made below `root`.
inline void remove_deep_tree(const std::filesystem::path& root) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    remove_tree_at(fd, deep_folder_name().c_str());
    ::close(fd);
}

/// Runs `body` in a child process as an ordinary user ("nobody" when this process
/// is root) and returns the text it gave; none when the child cannot become one
/// (root without the right to change its user).
inline std::optional<std::string> as_ordinary_user(const std::function<std::string()>& body) {
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNoGroup = 65534;
    constexpr int kCannotDrop = 97;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::close(pipe_fds[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 ||
                                 ::setuid(kNobody) != 0 || ::geteuid() == 0)) {
            ::_exit(kCannotDrop);
        }
        const std::string text = body();
        const bool whole =
            ::write(pipe_fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(whole ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(pipe_fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return "<the child was lost>";
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "<the child failed>";
    return text;
}

}  // namespace engine_assets_test
