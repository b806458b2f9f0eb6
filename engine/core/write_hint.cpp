#include "engine/core/write_hint.hpp"

#include <cerrno>
#include <string_view>
#include <system_error>

#include "engine/core/file_primitives.hpp"

namespace engine_core::files {

namespace {

std::string_view question_text(DirectoryQuestion question) {
    switch (question) {
        case DirectoryQuestion::Writable:
            return "is the directory writable?";
        case DirectoryQuestion::TargetExists:
            return "does the target directory exist and is it writable?";
        case DirectoryQuestion::ParentExists:
            return "does the parent directory exist and is it writable?";
    }
    return {};
}

bool ends_in_separator(const std::filesystem::path& path) {
    const std::string& text = path.native();
    return !text.empty() && text.back() == '/';
}

}  // namespace

std::optional<std::string> write_hint(const std::filesystem::path& path, int error,
                                      DirectoryQuestion question) {
    constexpr const char* kDirectory = "the path names a directory; name a file in it";
    // No file can be written under a name that ends in "/", whatever the system
    // answered to it; the system may even call a missing one a directory.
    if (ends_in_separator(path)) {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) return kDirectory;
        return "a path ending in \"/\" names a directory; leave out the final \"/\" to name a file";
    }
    if (error == EISDIR) return kDirectory;
    // A closed descriptor's name is missing from /dev/fd, so opening it reports
    // no such file rather than a bad descriptor.
    if (error == EBADF || (error == ENOENT && primitives::descriptor_of(path)))
        return "the path names a descriptor that this process does not hold open for writing";
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "no space is left for the file; free some space or write elsewhere";
        case EACCES:
        case EPERM:
        case EROFS:
            return std::string(question_text(question));
        case ENOTDIR: {
            // Making a directory where a file stands: the parent is not in question.
            std::error_code ec;
            const auto status = std::filesystem::status(path, ec);
            if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status))
                return "a file stands where the directory should be";
            [[fallthrough]];
        }
        case ENOENT:
            if (question == DirectoryQuestion::Writable)
                return "does the directory it goes into exist?";
            return std::string(question_text(question));
        default:
            return std::nullopt;
    }
}

error::EngineError with_write_hint(error::EngineError failure, const std::filesystem::path& path,
                                   int error, DirectoryQuestion question) {
    if (auto hint = write_hint(path, error, question)) return std::move(failure).with_hint(*hint);
    return failure;
}

}  // namespace engine_core::files
