/*
 * Input is opened, checked with fstat and then read in chunks into memory; a failed open or read
 * leaves its errno in the ReadOutcome. The predicates and error_text interpret that number later,
 * and read_error wraps it for callers that report an EngineError.
 */
#include "engine/core/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "engine/core/inputs_seen.hpp"
#include "engine/core/text.hpp"

namespace engine_core::files {

namespace {

constexpr std::size_t kChunk = 1u << 16;

}  // namespace

bool ReadOutcome::missing() const {
    return error == ENOENT || error == ENOTDIR;
}

bool ReadOutcome::is_directory() const {
    return error == EISDIR;
}

bool ReadOutcome::too_large() const {
    return error == EFBIG;
}

std::string ReadOutcome::error_text() const {
    if (too_large())
        return fmt::format("larger than {} bytes, the most {} may hold", bound.bytes, bound.what);
    return fmt::format("{} (os error {})", std::strerror(error), error);
}

ReadOutcome read_file(const std::filesystem::path& path, SizeBound bound) {
    ReadOutcome out;
    out.bound = bound;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    struct stat info {};
    // A failed fstat is not an error here: it only skips the early checks, and the read loop
    // decides.
    if (::fstat(fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            ::close(fd);
            out.error = EISDIR;
            return out;
        }
        // Files under /proc may report size 0 yet hold data, so a zero size goes on to the loop.
        if (S_ISREG(info.st_mode) && info.st_size > 0) {
            if (static_cast<std::uint64_t>(info.st_size) > bound.bytes) {
                ::close(fd);
                out.error = EFBIG;
                return out;
            }
            out.bytes.reserve(static_cast<std::size_t>(info.st_size));
        }
    }
    // A regular file's size can change under us and other inputs announce none,
    // so the bound is held on what is actually read.
    std::string chunk(kChunk, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = errno;
            break;
        }
        if (n == 0) break;
        // Checked before appending, so bytes never outgrows the bound. With a bound of 1048576,
        // sixteen full chunks of 65536 fit exactly, and one further byte gives EFBIG.
        if (out.bytes.size() + static_cast<std::size_t>(n) > bound.bytes) {
            out.error = EFBIG;
            break;
        }
        out.bytes.append(chunk.data(), static_cast<std::size_t>(n));
    }
    // Only complete reads are noted, and before the close, while fd is still valid.
    if (out.error == 0) note_input(fd, path);
    ::close(fd);
    // Swapping with an empty string drops a partial read and releases its buffer, which clear()
    // would normally keep.
    if (out.error != 0) std::string().swap(out.bytes);
    return out;
}

error::EngineError read_error(std::string_view what, const std::filesystem::path& path,
                              const ReadOutcome& outcome) {
    return error::EngineError(
        error::ErrorCode::IoReadFailed,
        fmt::format("cannot read {} {}: {}", what, text::display_path(path), outcome.error_text()));
}

}  // namespace engine_core::files
