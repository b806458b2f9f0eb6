#include "engine/assets/whole_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine_assets::whole_file {

bool ReadOutcome::missing() const { return error == ENOENT || error == ENOTDIR; }

bool ReadOutcome::is_directory() const { return error == EISDIR; }

std::string ReadOutcome::error_text() const {
    return fmt::format("{} (os error {})", std::strerror(error), error);
}

ReadOutcome read(const std::filesystem::path& path) {
    ReadOutcome out;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            ::close(fd);
            out.error = EISDIR;
            return out;
        }
        if (S_ISREG(info.st_mode) && info.st_size > 0) {
            out.bytes.reserve(static_cast<std::size_t>(info.st_size));
        }
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = errno;
            out.bytes.clear();
            break;
        }
        if (n == 0) break;
        out.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace engine_assets::whole_file
