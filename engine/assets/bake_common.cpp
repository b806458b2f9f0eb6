/*
 * Provides the file access, checksums and naming that turn a baked asset into a file on disk and a
 * record of it. write_baked creates the directories, writes the bytes and then builds the record
 * through entry_of, so a failed step returns an error and no record. Reading goes through
 * read_bytes, on which both read_file and file_checksum rest. Failures come back as EngineError
 * values that name the path and the system's reason.
 */
#include "engine/assets/bake_common.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "engine/assets/cipher.hpp"
#include "engine/assets/whole_file.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/file_write.hpp"
#include "engine/core/text.hpp"

namespace engine_assets::bake {

namespace fs = std::filesystem;
using engine_core::EngineError;
using engine_core::ErrorCode;

std::string_view baked_kind_name(BakedKind kind) {
    switch (kind) {
        case BakedKind::Terrain:
            return "Terrain";
        case BakedKind::Image:
            return "Image";
        case BakedKind::Sound:
            return "Sound";
    }
    // Reached only by a value outside the enumerators, so the function returns a name in each
    // case. With no default label, a compiler can still warn when a new kind is left out of the
    // switch.
    return "Terrain";
}

std::string os_error_text(int err) {
    whole_file::ReadOutcome outcome;
    // The error number is put into a read outcome to share its wording. A 0 means that no cause
    // was recorded and becomes a general I/O error, as a failure must not read like a success.
    outcome.error = err != 0 ? err : EIO;
    // A reader's EFBIG stands for its format's size bound; here it is the system's.
    if (outcome.too_large())
        return fmt::format("{} (os error {})", std::strerror(outcome.error), outcome.error);
    return outcome.error_text();
}

std::string write_failure_text(const engine_core::files::WriteFailure& failed) {
    // A reason supplied by the writer comes first; the error number is turned into text only when
    // there is none.
    return failed.explained() ? failed.reason() : os_error_text(failed.error);
}

engine_core::Result<std::string> read_bytes(const fs::path& path) {
    whole_file::ReadOutcome outcome = whole_file::read(path);
    if (!outcome.ok()) {
        return EngineError(ErrorCode::IoReadFailed,
                           fmt::format("cannot read {}: {}", engine_core::text::display_path(path),
                                       outcome.error_text()));
    }
    // The move is needed: bytes is a member of a local object, and returning a member would copy
    // the whole file's contents.
    return std::move(outcome.bytes);
}

engine_core::Result<std::vector<std::uint8_t>> read_file(const fs::path& path) {
    ENGINE_TRY_ASSIGN(std::string bytes, read_bytes(path));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The same checksum that entry_of takes over the baked bytes, here for text. The cast only views
// the characters as bytes and copies nothing.
std::uint64_t bytes_checksum(std::string_view bytes) {
    return cipher::framed_checksum(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

engine_core::Result<std::uint64_t> file_checksum(const fs::path& path) {
    ENGINE_TRY_ASSIGN(std::string bytes, read_bytes(path));
    return bytes_checksum(bytes);
}

std::string replace_extension(std::string_view relative, std::string_view extension) {
    const std::size_t slash = relative.rfind('/');
    // Only a dot after the first character of the last path part begins an extension.
    // "maps/one.map" gives "maps/one.terrain", but "maps/.one" becomes "maps/.one.terrain" and
    // "v1.2/one" becomes "v1.2/one.terrain". The extension is passed without its dot.
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = relative.rfind('.');
    std::string_view stem = relative;
    if (dot != std::string_view::npos && dot > start) stem = relative.substr(0, dot);
    std::string out(stem);
    out += '.';
    out += extension;
    return out;
}

std::string baked_relative_name(std::string_view relative) {
    return replace_extension(relative, "terrain");
}

EngineError corrupt(std::string_view asset, std::string message) {
    return cipher::corrupt(asset, std::move(message));
}

engine_core::Result<void> write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The writer returns a value only on failure, so an empty result means that the bytes were
    // written.
    if (auto failed = engine_core::files::write_file(path, data)) {
        return EngineError(ErrorCode::IoWriteFailed,
                           fmt::format("cannot write {}: {}", engine_core::text::display_path(path),
                                       write_failure_text(*failed)));
    }
    return {};
}

BakeEntry entry_of(std::string_view relative, const BakedBytes& baked) {
    // The source checksum was taken earlier and is only formatted here, while that of the baked
    // bytes is computed now. The fields are filled by position, so their order must match
    // BakeEntry.
    return BakeEntry{std::string(relative), baked.baked_name, baked.kind,
                     engine_core::checksum::to_hex64(baked.source_checksum),
                     engine_core::checksum::to_hex64(cipher::framed_checksum(baked.bytes))};
}

engine_core::Result<BakeResult> write_baked(std::string_view relative, const BakedBytes& baked,
                                            const fs::path& out_dir) {
    const fs::path out_path = out_dir / fs::path(baked.baked_name);
    const fs::path parent = out_path.parent_path();
    // The baked name may contain directories of its own. With no directory in either part the
    // parent is empty, and there is nothing to create.
    if (!parent.empty()) {
        std::error_code ec;
        // The form with an error code does not throw, and a directory that already exists is not
        // an error, so repeated bakes into one place work.
        fs::create_directories(parent, ec);
        if (ec) {
            return EngineError(
                ErrorCode::IoWriteFailed,
                fmt::format("cannot create {}: {}", engine_core::text::display_path(parent),
                            os_error_text(ec.value())));
        }
    }
    // Returns at once on failure, so the result below describes a file that has been written.
    ENGINE_TRY(write_file(out_path, baked.bytes));
    return BakeResult{entry_of(relative, baked), out_path};
}

}  // namespace engine_assets::bake
