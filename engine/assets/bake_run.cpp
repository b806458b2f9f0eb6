#include "engine/assets/bake_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/assets/bake_manifest.hpp"
#include "engine/assets/baked_terrain.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/assets/sound_bake.hpp"
#include "engine/core/file_primitives.hpp"
#include "engine/core/file_stage.hpp"
#include "engine/core/file_write.hpp"
#include "engine/core/text.hpp"
#include "engine/core/write_hint.hpp"

namespace engine_assets::bake_run {

namespace fs = std::filesystem;
using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::files::primitives::lies_within;
using engine_core::text::display_path;

namespace {

// What each source kind is known by, in the order of SourceKind.
struct KindRow {
    SourceKind kind;
    std::string_view extension;
    std::string_view report_word;
    std::string (*baked_name)(std::string_view relative);
};
constexpr KindRow kKinds[] = {
    {SourceKind::Map, "map", "terrain", bake::baked_relative_name},
    {SourceKind::Png, "png", "image", image_bake::baked_image_relative_name},
    {SourceKind::Wav, "wav", "sound", sound_bake::baked_sound_relative_name},
};

const KindRow& row_of(SourceKind kind) {
    return kKinds[static_cast<std::size_t>(kind)];
}

EngineError walk_error(std::string message) {
    return EngineError(ErrorCode::IoReadFailed, std::move(message));
}

// The text after the last "." of a file name; a name whose only dot leads has none.
std::string_view extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// A file the bake cannot look at or read: whether or not it is a source, baking
// on without it would report a success that is not one.
EngineError unreachable(const fs::path& path, const std::string& why, std::string hint) {
    return EngineError(ErrorCode::IoReadFailed,
                       fmt::format("cannot read {}: {}", display_path(path), why))
        .with_hint(std::move(hint));
}

// Every source must be a readable regular file before anything is baked: a FIFO
// would hang the bake and a device never end.
engine_core::Result<void> check_source(const fs::path& source) {
    int fd;
    do {
        fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    std::string why;
    if (fd < 0) {
        why = bake::os_error_text(errno);
    } else {
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            why = bake::os_error_text(errno);
        } else if (!S_ISREG(info.st_mode)) {
            why = "not a regular file";
        }
        ::close(fd);
    }
    if (why.empty()) return {};
    return unreachable(source, why,
                       "nothing was baked; remove or replace this source and bake again");
}

engine_core::Result<bake::BakedBytes> prepare_one(SourceKind kind, const fs::path& source,
                                                  std::string_view relative) {
    switch (kind) {
        case SourceKind::Map:
            return bake::prepare_terrain(source, relative);
        case SourceKind::Png:
            return image_bake::prepare_image(source, relative);
        case SourceKind::Wav:
            return sound_bake::prepare_sound(source, relative);
    }
    return bake::prepare_terrain(source, relative);
}

// The manifest and the reports carry every name as text; a name that is not UTF-8
// would reach them changed, so its source is refused rather than passed over.
EngineError name_not_utf8(const fs::path& source, std::string_view relative) {
    return EngineError(ErrorCode::BakeRefused,
                       fmt::format("refusing to bake {}: its name is not valid UTF-8",
                                   display_path(source)))
        .with_asset(display_path(fs::path(relative)))
        .with_hint("rename it with a UTF-8 name; nothing was baked");
}

EngineError write_failed(const engine_core::files::StageFailure& failed) {
    const std::string why =
        failed.not_regular ? std::string("not a regular file")
                           : bake::write_failure_text({failed.error, false, failed.size_limit});
    EngineError error(ErrorCode::IoWriteFailed,
                      fmt::format("cannot write {}: {}", display_path(failed.path), why));
    if (failed.kept.empty()) return error;
    // The earlier content of a replaced file could not be put back: its only copy
    // is the backup, which the user must be told of rather than lose.
    std::string kept;
    for (const fs::path& path : failed.kept) {
        if (!kept.empty()) kept += ", ";
        kept += display_path(path);
    }
    return std::move(error).with_hint(fmt::format(
        "the earlier content of a replaced file could not be put back and is kept in {}", kept));
}

EngineError create_failed(const engine_core::files::StageFailure& failed) {
    return EngineError(ErrorCode::IoWriteFailed,
                       fmt::format("cannot create {}: {}", display_path(failed.path),
                                   bake::os_error_text(failed.error)));
}

// What stands at the claim's lock file's name, for a bake that cannot claim.
std::string_view kind_at(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return "no regular file";
    if (S_ISLNK(info.st_mode)) return "a symbolic link";
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISFIFO(info.st_mode)) return "a named pipe";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    return "no regular file";
}

// A bake that cannot keep other bakes out of its output never goes on beside them.
EngineError claim_failed(const fs::path& output, const engine_core::files::StageFailure& failed) {
    const std::string lock_file = display_path(failed.path);
    const std::string claim = fmt::format("cannot claim {} for this bake: ", display_path(output));
    if (failed.not_regular) {
        return EngineError(ErrorCode::IoWriteFailed,
                           fmt::format("{}{} is {}, not a lock file of a bake", claim, lock_file,
                                       kind_at(failed.path)))
            .with_hint("remove it and bake again");
    }
    if (failed.error == EACCES || failed.error == EPERM) {
        return EngineError(ErrorCode::IoWriteFailed,
                           fmt::format("{}cannot open {}: {}", claim, lock_file,
                                       bake::os_error_text(failed.error)))
            .with_hint("make it readable for this user, or remove it, and bake again");
    }
    if (failed.error == ENOLCK) {
        return EngineError(ErrorCode::IoWriteFailed,
                           fmt::format("{}cannot lock {}: {}", claim, lock_file,
                                       bake::os_error_text(failed.error)))
            .with_hint("give --out a folder on a file system that can lock files");
    }
    // Anything else kept the lock file from being made or opened (a full device,
    // no inode left, too many open files).
    struct stat info {};
    const bool there = ::lstat(failed.path.c_str(), &info) == 0;
    return engine_core::files::with_write_hint(
        EngineError(ErrorCode::IoWriteFailed,
                    fmt::format("{}cannot {} {}: {}", claim, there ? "open" : "create", lock_file,
                                bake::os_error_text(failed.error))),
        failed.path, failed.error, engine_core::files::DirectoryQuestion::Writable);
}

engine_core::Result<void> stage(engine_core::files::StagedFiles& staged, const fs::path& path,
                                std::span<const std::uint8_t> bytes) {
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto failed = staged.stage(path, data);
    if (!failed) return {};
    // A folder on the way could not be made.
    if (failed->path != path && !failed->not_regular) return create_failed(*failed);
    return write_failed(*failed);
}

constexpr const char* kUnreachableHint =
    "nothing was baked; make it readable or move it out of the input, and bake again";

using FileKey = std::pair<dev_t, ino_t>;

FileKey key_of(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

// What the walk learns of one directory entry.
struct Looked {
    enum class Reach : std::uint8_t { Gone, LeadsOut, Directory, Other } reach = Reach::Other;
    struct stat info {};  // of what a link leads to; zero for a broken link
};

// Looks at one entry, following a link that stays inside the input. An entry that
// cannot be looked at fails: it might be a folder of sources or a source.
engine_core::Result<Looked> look_at(const fs::path& full, const fs::path& resolved_root) {
    Looked looked;
    if (::lstat(full.c_str(), &looked.info) != 0) {
        if (errno == ENOENT) return Looked{Looked::Reach::Gone, {}};  // removed meanwhile
        return unreachable(full, bake::os_error_text(errno), kUnreachableHint);
    }
    if (S_ISLNK(looked.info.st_mode)) {
        // A broken link (dangling or looping) reaches nothing; a source of that name
        // is refused when it is read.
        bool broken = false;
        if (::stat(full.c_str(), &looked.info) != 0) {
            if (errno != ENOENT && errno != ELOOP)
                return unreachable(full, bake::os_error_text(errno), kUnreachableHint);
            broken = true;
            looked.info = {};
        }
        // A bake reads the tree it was given, not whatever a link inside it reaches.
        std::error_code ec;
        const fs::path resolved = fs::weakly_canonical(full, ec);
        if (ec && !broken)
            return unreachable(full, bake::os_error_text(ec.value()), kUnreachableHint);
        if (!ec && !lies_within(resolved, resolved_root))
            return Looked{Looked::Reach::LeadsOut, {}};
    }
    if (S_ISDIR(looked.info.st_mode)) looked.reach = Looked::Reach::Directory;
    return looked;
}

// What one walk of the input tree found.
struct InputTree {
    fs::path resolved_root;
    // Each source with the index of its extension among the wanted ones.
    std::vector<std::pair<std::string, std::size_t>> sources;
    std::vector<SkippedEntry> skipped;
    // Every regular file reached inside the tree, with the names it was reached by.
    std::map<FileKey, std::vector<std::string>> files;
};

// A depth-first walk of `root` for files with one of `extensions`. Directory links
// inside the tree are followed, each directory read once, so a link cycle ends.
engine_core::Result<InputTree> walk_input(const fs::path& root,
                                          std::span<const std::string_view> extensions) {
    InputTree tree;
    std::optional<std::pair<std::string, fs::path>> not_utf8;  // the first in byte order
    std::error_code root_ec;
    tree.resolved_root = fs::canonical(root, root_ec);
    struct stat root_info {};
    if (root_ec || ::stat(root.c_str(), &root_info) != 0) {
        const int error = root_ec ? root_ec.value() : errno;
        return walk_error(fmt::format("cannot read {}: {}", display_path(root / "."),
                                      bake::os_error_text(error)));
    }
    std::set<FileKey> visited{key_of(root_info)};
    std::vector<fs::path> stack{fs::path(".")};
    while (!stack.empty()) {
        const fs::path relative_dir = std::move(stack.back());
        stack.pop_back();
        const fs::path dir = root / relative_dir;
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) {
            return walk_error(fmt::format("cannot read {}: {}", display_path(dir),
                                          bake::os_error_text(ec.value())));
        }
        const bool at_root = relative_dir == fs::path(".");
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const std::string name = it->path().filename().native();
            // The lock file of a bake into a folder of the input is the bake's own.
            if (name == engine_core::files::kClaimFileName) continue;
            const fs::path relative = at_root ? fs::path(name) : relative_dir / name;
            const fs::path full = root / relative;
            ENGINE_TRY_ASSIGN(const Looked looked, look_at(full, tree.resolved_root));
            // "/" between directories; a backslash is a character of a name like any other.
            std::string text = relative.generic_string();
            switch (looked.reach) {
                case Looked::Reach::Gone:
                    continue;
                case Looked::Reach::LeadsOut:
                    tree.skipped.push_back({display_path(fs::path(text)), kLeadsOut});
                    continue;
                case Looked::Reach::Directory:
                    // Reached again through a link: already walked.
                    if (visited.insert(key_of(looked.info)).second) stack.push_back(relative);
                    continue;
                case Looked::Reach::Other:
                    break;
            }
            if (S_ISREG(looked.info.st_mode)) tree.files[key_of(looked.info)].push_back(text);
            const std::string_view ext = extension_of(name);
            const auto wanted = std::find(extensions.begin(), extensions.end(), ext);
            if (ext.size() != 3 || wanted == extensions.end()) {
                tree.skipped.push_back({display_path(fs::path(text)), kOtherExtension});
                continue;
            }
            if (!engine_core::text::is_valid_utf8(text)) {
                if (!not_utf8 || text < not_utf8->first) not_utf8.emplace(std::move(text), full);
                continue;
            }
            tree.sources.emplace_back(std::move(text),
                                      static_cast<std::size_t>(wanted - extensions.begin()));
        }
        if (ec)
            return walk_error(
                fmt::format("cannot read an entry: {}", bake::os_error_text(ec.value())));
    }
    if (not_utf8) return name_not_utf8(not_utf8->second, not_utf8->first);
    std::sort(tree.skipped.begin(), tree.skipped.end(),
              [](const SkippedEntry& a, const SkippedEntry& b) { return a.name < b.name; });
    return tree;
}

// The names an earlier bake into the output folder wrote there, by its manifest:
// its baked files and the manifest itself. None when there is no manifest, and
// none, with the reason, when there is one that cannot be read.
class EarlierOutputs {
  public:
    explicit EarlierOutputs(fs::path output) : output_(std::move(output)) {}

    bool lists(std::string_view name) {
        if (!names_) {
            names_.emplace();
            struct stat info {};
            if (::stat((output_ / bake::kManifestFileName).c_str(), &info) == 0 ||
                errno != ENOENT) {
                auto manifest = bake::BakeManifest::load(output_);
                if (manifest.ok()) {
                    names_->insert(std::string(bake::kManifestFileName));
                    for (const bake::BakeEntry& entry : manifest->entries)
                        names_->insert(entry.baked);
                } else {
                    unreadable_ = manifest.error().message();
                }
            }
        }
        return names_->contains(std::string(name));
    }

    /// Why the earlier manifest could not be read; empty when it could, or when
    /// there is none.
    const std::string& unreadable() const { return unreadable_; }

  private:
    fs::path output_;
    std::optional<std::set<std::string>> names_;
    std::string unreadable_;
};

// The output `path` (named `name` below the output folder) would write over what
// this run reads or what the user keeps: a file of the input tree under another
// name (a hard link, or a link to it), a place inside the input tree that a link
// in the output leads to, or, where the output folder lies inside the input, a
// file the walk found at the output's own place that no earlier bake wrote.
engine_core::Result<void> refuse_output_into_input(const fs::path& path, std::string_view name,
                                                   const fs::path& own_place, const fs::path& input,
                                                   const InputTree& tree, EarlierOutputs& earlier) {
    const fs::path lands = engine_core::files::landing_path(path);
    if (lands != own_place.lexically_normal() && lies_within(lands, tree.resolved_root)) {
        return EngineError(
                   ErrorCode::InvalidArgument,
                   fmt::format("the output {} leads to {}, inside --in {}: writing it "
                               "would change an input of this run",
                               display_path(path), display_path(lands), display_path(input)))
            .with_hint("remove the link from the output, or give --out another path");
    }
    struct stat info {};
    if (::stat(lands.c_str(), &info) != 0) return {};
    const auto same = tree.files.find(key_of(info));
    if (same == tree.files.end()) return {};
    for (const std::string& relative : same->second) {
        const fs::path read = input / fs::path(relative);
        if (engine_core::files::landing_path(read) == lands) {
            // The output itself, found by the walk when the output lies inside the
            // input: an earlier bake's output is baked again, a file of the user's
            // own under an output's name is not replaced.
            if (earlier.lists(name)) continue;
            if (!earlier.unreadable().empty()) {
                return EngineError(ErrorCode::InvalidArgument,
                                   fmt::format("the output {} would replace {}, a file under "
                                               "--in {}, and whether an earlier bake wrote it "
                                               "cannot be told: {}",
                                               display_path(path), display_path(read),
                                               display_path(input), earlier.unreadable()))
                    .with_hint(
                        "if an earlier bake wrote that file, remove it and bake again; else "
                        "move it out of the input, or give --out another path; nothing was "
                        "written");
            }
            return EngineError(
                       ErrorCode::InvalidArgument,
                       fmt::format("the output {} would replace {}, a file under --in {} "
                                   "that no earlier bake into this output wrote",
                                   display_path(path), display_path(read), display_path(input)))
                .with_hint(
                    "move that file out of the input, or give --out another path; "
                    "nothing was written");
        }
        return EngineError(ErrorCode::InvalidArgument,
                           fmt::format("the output {} is the same file as {}, under --in: "
                                       "writing it would destroy an input of this run",
                                       display_path(path), display_path(read)))
            .with_hint("remove that name from the output, or give --out another path");
    }
    return {};
}

// A link on the way to the output that leads nowhere: the folder it names cannot
// be made where the user meant it.
engine_core::Result<void> refuse_dangling_link(const fs::path& output) {
    fs::path at;
    for (const fs::path& part : output) {
        at /= part;
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) return {};
        if (!S_ISLNK(info.st_mode) || ::stat(at.c_str(), &info) == 0 || errno != ENOENT) continue;
        std::error_code ec;
        const fs::path target = fs::read_symlink(at, ec);
        return EngineError(
                   ErrorCode::IoWriteFailed,
                   fmt::format("cannot create {}: {} is a symbolic link to {}, which does "
                               "not exist",
                               display_path(output), display_path(at), display_path(target)))
            .with_hint("make the folder the link leads to, or give --out another path");
    }
    return {};
}

std::string wait_notice(const fs::path& output, const engine_core::files::ClaimWait& wait) {
    using Where = engine_core::files::ClaimWait::Where;
    switch (wait.where) {
        case Where::Here:
            break;
        case Where::Above:
            return fmt::format("waiting for another bake into {}, which holds {}, to end",
                               display_path(wait.folder), display_path(output));
        case Where::Below:
            return fmt::format("waiting for another bake into {}, inside {}, to end",
                               display_path(wait.folder), display_path(output));
    }
    return fmt::format("waiting for another bake into {} to end", display_path(output));
}

EngineError interrupted(const fs::path& output) {
    return EngineError(ErrorCode::IoWriteFailed,
                       fmt::format("the bake into {} was interrupted", display_path(output)))
        .with_hint("the output was left as it was; bake again");
}

}  // namespace

std::string_view source_extension(SourceKind kind) {
    return row_of(kind).extension;
}

std::string_view report_word(SourceKind kind) {
    return row_of(kind).report_word;
}

engine_core::Result<std::vector<std::string>> sources_under(const fs::path& root,
                                                            std::string_view extension) {
    ENGINE_TRY_ASSIGN(InputTree tree, walk_input(root, std::span(&extension, 1)));
    std::vector<std::string> found;
    found.reserve(tree.sources.size());
    for (auto& source : tree.sources) found.push_back(std::move(source.first));
    std::sort(found.begin(), found.end());
    return found;
}

engine_core::Result<BakeReport> bake_directory(const fs::path& input, const fs::path& output,
                                               const StagedHook& on_staged,
                                               const WaitHook& on_wait) {
    std::error_code ec;
    if (!fs::is_directory(input, ec)) {
        return EngineError(ErrorCode::IoReadFailed,
                           fmt::format("the input {} is not a directory", display_path(input)))
            .with_hint("bake reads a directory of sources, not one file");
    }
    // The output folder, and the parents it lacks, are made first and removed again
    // unless the bake is committed: a failed first bake leaves no empty folders
    // behind. What stands in the way of making it is told before anything is read.
    struct stat existing {};
    const int output_error = ::stat(output.c_str(), &existing) != 0 ? errno
                             : S_ISDIR(existing.st_mode)            ? 0
                                                                    : EEXIST;
    if (output_error != 0 && output_error != ENOENT) {
        return EngineError(ErrorCode::IoWriteFailed,
                           fmt::format("cannot create {}: {}", display_path(output),
                                       bake::os_error_text(output_error)));
    }
    if (output_error == ENOENT) ENGINE_TRY(refuse_dangling_link(output));
    // One bake at a time into one output folder: a second one waits here until the
    // first has committed or given up, and then bakes whole over what it left, so
    // two bakes at once never leave a mix of both.
    engine_core::files::StagedFiles staged;
    const auto tell_wait = [&](const engine_core::files::ClaimWait& wait) {
        if (on_wait) on_wait(wait_notice(output, wait));
    };
    if (const auto failed = staged.claim(output, tell_wait)) {
        if (staged.interrupted()) return interrupted(output);
        if (failed->path == output / engine_core::files::kClaimFileName)
            return claim_failed(output, *failed);
        return create_failed(*failed);
    }
    std::vector<std::string_view> extensions;
    for (const KindRow& row : kKinds) extensions.push_back(row.extension);
    ENGINE_TRY_ASSIGN(InputTree tree, walk_input(input, extensions));
    std::vector<std::pair<std::string, SourceKind>> sources;
    sources.reserve(tree.sources.size());
    for (auto& [name, index] : tree.sources)
        sources.emplace_back(std::move(name), kKinds[index].kind);
    std::stable_sort(sources.begin(), sources.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (sources.empty()) {
        // A user who asked for the folder gets it, empty, beside the error (the
        // folder is all the run leaves).
        staged.keep_made_directories();
        return EngineError(ErrorCode::AssetMissing,
                           fmt::format("no .map, .png or .wav files under {}", display_path(input)))
            .with_hint(
                "a bake that baked nothing and reported success would be worse than useless");
    }

    for (const auto& [relative, kind] : sources) ENGINE_TRY(check_source(input / relative));
    const fs::path output_place = engine_core::files::landing_path(output);
    EarlierOutputs earlier(output);
    for (const auto& [relative, kind] : sources) {
        const std::string baked_name = row_of(kind).baked_name(relative);
        ENGINE_TRY(refuse_output_into_input(output / fs::path(baked_name), baked_name,
                                            output_place / fs::path(baked_name), input, tree,
                                            earlier));
    }
    ENGINE_TRY(refuse_output_into_input(output / bake::kManifestFileName, bake::kManifestFileName,
                                        output_place / bake::kManifestFileName, input, tree,
                                        earlier));

    BakeReport report;
    report.input = display_path(input);
    report.output = display_path(output);
    report.manifest = display_path(output / bake::kManifestFileName);
    report.skipped = std::move(tree.skipped);
    std::vector<bake::BakeEntry> baked;
    baked.reserve(sources.size());
    // Nothing reaches the output until every source has baked: the files wait as
    // temporaries, and the manifest, which names them, is renamed into place last.
    // Each source is read once: its baked file and its checksum in the manifest
    // come from the same bytes.
    for (const auto& [relative, kind] : sources) {
        const fs::path source = input / relative;
        ENGINE_TRY_ASSIGN(bake::BakedBytes bytes, prepare_one(kind, source, relative));
        bake::BakeEntry entry = bake::entry_of(relative, bytes);
        ENGINE_TRY(stage(staged, output / fs::path(bytes.baked_name), bytes.bytes));
        BakedEntryReport entry_report{entry.source, entry.baked, report_word(kind),
                                      bytes.source_size, bytes.bytes.size()};
        report.source_bytes += entry_report.source_bytes;
        report.baked_bytes += entry_report.baked_bytes;
        report.entries.push_back(std::move(entry_report));
        baked.push_back(std::move(entry));
        if (on_staged) on_staged(baked.size());
        if (staged.interrupted()) return interrupted(output);
    }
    report.baked = report.entries.size();
    const std::string manifest = bake::BakeManifest(std::move(baked)).to_text();
    ENGINE_TRY(
        stage(staged, output / bake::kManifestFileName,
              std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size())));
    if (staged.interrupted()) return interrupted(output);
    if (const auto failed = staged.commit()) {
        if (staged.interrupted()) return interrupted(output);
        // The claim made again before the files land, where its lock file went.
        if (failed->path == output / engine_core::files::kClaimFileName)
            return claim_failed(output, *failed);
        return write_failed(*failed);
    }
    return report;
}

std::string report_json(const BakeReport& report) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const BakedEntryReport& e : report.entries) {
        nlohmann::ordered_json entry;
        entry["source"] = e.source;
        entry["baked"] = e.baked;
        entry["kind"] = std::string(e.kind);
        entry["source_bytes"] = e.source_bytes;
        entry["baked_bytes"] = e.baked_bytes;
        entries.push_back(std::move(entry));
    }
    nlohmann::ordered_json json;
    json["status"] = std::string(report.status);
    json["input"] = report.input;
    json["output"] = report.output;
    json["baked"] = report.baked;
    json["source_bytes"] = report.source_bytes;
    json["baked_bytes"] = report.baked_bytes;
    json["manifest"] = report.manifest;
    json["entries"] = std::move(entries);
    if (!report.skipped.empty()) {
        nlohmann::ordered_json skipped = nlohmann::ordered_json::array();
        for (const SkippedEntry& e : report.skipped) {
            nlohmann::ordered_json entry;
            entry["name"] = e.name;
            entry["reason"] = std::string(e.reason);
            skipped.push_back(std::move(entry));
        }
        json["skipped"] = std::move(skipped);
    }
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string report_prose(const BakeReport& report) {
    std::string text = fmt::format("baked {} asset(s), {} bytes of source into {} bytes\n",
                                   report.baked, report.source_bytes, report.baked_bytes);
    for (const SkippedEntry& e : report.skipped)
        text += fmt::format("skipped {}: {}\n", e.name, e.reason);
    return text;
}

}  // namespace engine_assets::bake_run
