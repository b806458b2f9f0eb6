/*
 * Reads and replaces whole files and creates missing parent directories, giving failures back as
 * the system's text. A replacement passes through a temporary name, and the target is renamed over
 * only after write, flush and close have succeeded; the failure paths after its creation remove
 * the temporary.
 */
#include "engine/cli/file_write.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace engine_cli::file_write {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

std::optional<DirectoryFailure> create_parent(const fs::path& path) {
    fs::path parent = path.parent_path();
    // A bare name such as "a.json" has no directory part, so there is nothing to create.
    if (parent.empty()) return std::nullopt;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return DirectoryFailure{parent, ec.message()};
    return std::nullopt;
}

std::optional<std::string> replace_file(const fs::path& path, std::string_view bytes) {
    // The process id keeps two processes apart: "a.json" in process 4321 goes through
    // "a.json.tmp-4321". Staying in the target's directory lets the rename work within one file
    // system.
    fs::path temp = path;
    temp += ".tmp-" + std::to_string(::getpid());
    {
        std::FILE* file = std::fopen(temp.c_str(), "wb");
        if (file == nullptr) {
            // Report the target's own failure when the temporary cannot be made.
            std::FILE* probe = std::fopen(path.c_str(), "ab");
            // Saved at once, because fclose may change errno.
            int error = errno;
            if (probe != nullptr) std::fclose(probe);
            return errno_text(probe == nullptr ? error : EACCES);
        }
        bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        int error = errno;
        ok = std::fflush(file) == 0 && ok;
        if (!ok) error = errno;
        // The result is dropped on purpose: a failed sync alone does not fail the write.
        bool synced = ::fsync(::fileno(file)) == 0;
        (void)synced;
        // The close runs even after a failed write, and the earlier error is then kept.
        if (std::fclose(file) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            std::remove(temp.c_str());
            return errno_text(error);
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        return ec.message();
    }
    return std::nullopt;
}

engine_core::Result<std::string> read_file(const fs::path& path, std::string& reason) {
    std::error_code ec;
    // Opening a directory as a stream can succeed on some systems, so it is refused here with a
    // clear reason.
    if (fs::is_directory(path, ec)) {
        reason = errno_text(EISDIR);
        return engine_core::EngineError(engine_core::ErrorCode::IoReadFailed, reason);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = errno_text(errno);
        return engine_core::EngineError(engine_core::ErrorCode::IoReadFailed, reason);
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        reason = "the file could not be read to its end";
        return engine_core::EngineError(engine_core::ErrorCode::IoReadFailed, reason);
    }
    return text;
}

}  // namespace engine_cli::file_write
