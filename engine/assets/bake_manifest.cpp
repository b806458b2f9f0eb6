/*
 * Turns the bake manifest into RON text and back, and uses it to decide whether a baked terrain
 * file may be loaded. Reading runs from load through parse to decode_entry, and writing runs from
 * to_text through write. load_baked_from_manifest builds on load and entry_for, then checks in
 * turn the source's checksum, the baked path, the file's own structure and the file's checksum.
 * The first check that fails ends the call with its own error, so a map is returned only after all
 * of them pass.
 */
#include "engine/assets/bake_manifest.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "engine/assets/baked_terrain.hpp"
#include "engine/assets/cipher.hpp"
#include "engine/assets/whole_file.hpp"
#include "engine/core/checksum.hpp"
#include "engine/core/ron_decode.hpp"
#include "engine/core/ron_read.hpp"
#include "engine/core/ron_value.hpp"
#include "engine/core/ron_write.hpp"
#include "engine/core/text.hpp"

namespace engine_assets::bake {

namespace fs = std::filesystem;
namespace ron = engine_core::ron;
using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::text::display_path;

namespace {

// to_text spells these names again by hand, so a field renamed here must be renamed there too, or
// a written manifest no longer parses.
constexpr std::array<std::string_view, 2> kManifestFields{"format", "entries"};
constexpr std::array<std::string_view, 5> kEntryFields{"source", "baked", "kind", "source_checksum",
                                                       "baked_checksum"};
// The order must follow the values of BakedKind, because decode_entry casts the index found here
// straight to the enum: "Image" is at index 1, and BakedKind::Image is 1.
constexpr std::array<std::string_view, 3> kKinds{"Terrain", "Image", "Sound"};

// All five fields are required; the first one that is absent or of the wrong type ends the
// decoding with its error. The checksums are taken as plain strings, and their form is not
// examined here.
engine_core::Result<BakeEntry> decode_entry(const ron::Decoder& d, const ron::Value& v) {
    ENGINE_TRY_ASSIGN(ron::Fields f, d.fields(v, "BakeEntry", kEntryFields, ron::Unknown::Skip));
    BakeEntry entry;
    ENGINE_TRY_ASSIGN(const ron::Value& source, f.require("source"));
    ENGINE_TRY_ASSIGN(entry.source, d.string(source));
    ENGINE_TRY_ASSIGN(const ron::Value& baked, f.require("baked"));
    ENGINE_TRY_ASSIGN(entry.baked, d.string(baked));
    ENGINE_TRY_ASSIGN(const ron::Value& kind, f.require("kind"));
    ENGINE_TRY_ASSIGN(std::size_t kind_index, d.unit_variant(kind, "BakedKind", kKinds));
    entry.kind = static_cast<BakedKind>(kind_index);
    ENGINE_TRY_ASSIGN(const ron::Value& source_sum, f.require("source_checksum"));
    ENGINE_TRY_ASSIGN(entry.source_checksum, d.string(source_sum));
    ENGINE_TRY_ASSIGN(const ron::Value& baked_sum, f.require("baked_checksum"));
    ENGINE_TRY_ASSIGN(entry.baked_checksum, d.string(baked_sum));
    return entry;
}

// A baked name is joined to the bake directory: it must stay below it.
bool stays_inside(std::string_view baked) {
    // The system ends a path at the first NUL, so a name holding one would open a different file
    // from the one checked here.
    if (baked.find('\0') != std::string_view::npos) return false;
    const fs::path path{std::string(baked)};
    // Joining a rooted path with operator/ drops the directory on the left: "out" / "/etc/x" is
    // "/etc/x".
    if (path.has_root_path()) return false;
    // Whole components are compared, so "maps/..a.terrain" passes while "maps/../a.terrain" is
    // refused, even though it would end up inside. The check works on the text alone and does not
    // touch the disk.
    for (const auto& part : path) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

BakeManifest::BakeManifest(std::vector<BakeEntry> list) : entries(std::move(list)) {
    // Stability matters when a source is listed twice: the entry given first stays first, and it
    // is the one entry_for returns.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BakeEntry& a, const BakeEntry& b) { return a.source < b.source; });
}

// Stores whatever format number the text states, as long as it fits 32 bits; comparing it with
// kManifestFormat is left to load. Entries keep the order of the text and are not sorted here.
engine_core::Result<BakeManifest> BakeManifest::parse(std::string_view text) {
    ENGINE_TRY_ASSIGN(ron::Document doc, ron::parse(text));
    const ron::Decoder d(doc.extensions);
    ENGINE_TRY_ASSIGN(ron::Fields f,
                      d.fields(doc.root, "BakeManifest", kManifestFields, ron::Unknown::Skip));
    BakeManifest manifest;
    ENGINE_TRY_ASSIGN(const ron::Value& format, f.require("format"));
    ENGINE_TRY_ASSIGN(manifest.format, d.integer<std::uint32_t>(format));
    ENGINE_TRY_ASSIGN(const ron::Value& entries, f.require("entries"));
    // An entry that does not decode fails the whole parse, so a caller never gets a shortened
    // list.
    ENGINE_TRY(d.each_element(entries, [&](const ron::Value& item) -> engine_core::Result<void> {
        ENGINE_TRY_ASSIGN(BakeEntry entry, decode_entry(d, item));
        manifest.entries.push_back(std::move(entry));
        return {};
    }));
    return manifest;
}

engine_core::Result<BakeManifest> BakeManifest::load(const fs::path& dir) {
    const fs::path path = dir / kManifestFileName;
    const std::string shown = display_path(path);
    const whole_file::ReadOutcome file = whole_file::read(path, engine_core::files::bounds::kManifest);
    // ok() is tested first, so the bytes are examined only after a successful read. Both causes
    // share one error, and error_text() is asked for only when the read itself failed.
    if (!file.ok() || !engine_core::text::is_valid_utf8(file.bytes)) {
        return EngineError(
                   ErrorCode::IoReadFailed,
                   fmt::format("cannot read the bake manifest {}: {}", shown,
                               file.ok() ? std::string(whole_file::kNotUtf8) : file.error_text()))
            .with_hint("run engine bake to produce one");
    }
    // The parser knows only positions in the text, so its error is wrapped here with the
    // manifest's path and reported as a corrupt bake.
    auto manifest = parse(file.bytes);
    if (!manifest.ok()) {
        return EngineError(ErrorCode::BakedAssetCorrupt,
                           fmt::format("cannot read the bake manifest {}: {}", shown,
                                       ron::description_of(manifest.error())));
    }
    if (manifest->format != kManifestFormat) {
        return EngineError(ErrorCode::BakedAssetCorrupt,
                           fmt::format("the manifest {} states format {}, this engine reads {}",
                                       shown, manifest->format, kManifestFormat));
    }
    return std::move(manifest).value();
}

// The pointer leads into entries: it is valid only while this manifest lives and its list is
// unchanged. The scan is linear and does not rely on sorted entries. Null means that no source
// matches exactly.
const BakeEntry* BakeManifest::entry_for(std::string_view source) const {
    for (const BakeEntry& entry : entries) {
        if (entry.source == source) return &entry;
    }
    return nullptr;
}

std::string BakeManifest::to_text() const {
    std::vector<ron::Value> list;
    list.reserve(entries.size());
    for (const BakeEntry& e : entries) {
        list.push_back(ron::Value::structure(
            "BakeEntry", {
                             {"source", ron::Value::string(e.source)},
                             {"baked", ron::Value::string(e.baked)},
                             {"kind", ron::Value::ident(std::string(baked_kind_name(e.kind)))},
                             {"source_checksum", ron::Value::string(e.source_checksum)},
                             {"baked_checksum", ron::Value::string(e.baked_checksum)},
                         }));
    }
    const ron::Value root =
        ron::Value::structure("BakeManifest", {
                                                  {"format", ron::Value::unsigned_integer(format)},
                                                  {"entries", ron::Value::list(std::move(list))},
                                              });
    return ron::to_pretty(root);
}

engine_core::Result<void> BakeManifest::write(const fs::path& dir) const {
    const std::string text = to_text();
    return write_file(dir / kManifestFileName,
                      std::span<const std::uint8_t>(
                          reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

engine_core::Result<terrain::Terrain> load_baked_from_manifest(
    const fs::path& dir, std::string_view source, const std::optional<fs::path>& source_path) {
    ENGINE_TRY_ASSIGN(BakeManifest manifest, BakeManifest::load(dir));
    // entry points into the local manifest, which therefore has to stay alive until the last
    // checksum comparison.
    const BakeEntry* entry = manifest.entry_for(source);
    if (entry == nullptr) {
        return EngineError(ErrorCode::AssetMissing,
                           fmt::format("the bake manifest in {} holds no entry for {}",
                                       display_path(dir), engine_core::text::quoted(source)))
            .with_asset(std::string(source))
            .with_hint("bake the directory the scene's assets live in");
    }
    // Without a source path the staleness check is skipped, so a bake can be loaded where its
    // sources are absent.
    if (source_path) {
        ENGINE_TRY_ASSIGN(std::uint64_t now, file_checksum(*source_path));
        const std::string now_text = engine_core::checksum::to_hex64(now);
        // Checksums are compared as text, so a recorded value must match to_hex64's spelling
        // exactly, not just its number.
        if (now_text != entry->source_checksum) {
            return EngineError(
                       ErrorCode::BakedAssetStale,
                       fmt::format("{} was baked from checksum {} but its source now reads {}",
                                   source, entry->source_checksum, now_text))
                .with_asset(std::string(source))
                .with_hint("run engine bake again, or render without --baked");
        }
    }
    // This has to come before the join below, since the name is read from a file and decides which
    // path is opened.
    if (!stays_inside(entry->baked)) {
        return corrupt(source,
                       fmt::format("the manifest in {} names the baked file {}, which lies outside "
                                   "the bake directory",
                                   display_path(dir), engine_core::text::quoted(entry->baked)));
    }
    const fs::path baked_path = dir / fs::path(entry->baked);
    const whole_file::ReadOutcome file = whole_file::read(baked_path);
    if (!file.ok()) {
        return EngineError(ErrorCode::IoReadFailed,
                           fmt::format("cannot read baked terrain {}: {}", display_path(baked_path),
                                       file.error_text()));
    }
    // A view of file.bytes, not a copy; both the terrain reader and the checksum below use it, so
    // they judge the same bytes from a single read.
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size());
    // Decoding comes before the checksum comparison, so a damaged file is reported with the
    // reader's own, more specific error.
    ENGINE_TRY_ASSIGN(terrain::Terrain map, read_baked_terrain(bytes, display_path(baked_path)));
    // A whole baked file that is not the one the manifest lists comes from another
    // bake (one stopped between its renames, or a file copied in by hand): the pair
    // is not one consistent bake, whatever each says of itself.
    const std::string baked_sum = engine_core::checksum::to_hex64(cipher::framed_checksum(bytes));
    if (baked_sum != entry->baked_checksum) {
        return corrupt(source, fmt::format("{} has checksum {} but the manifest in {} lists {}",
                                           display_path(baked_path), baked_sum, display_path(dir),
                                           entry->baked_checksum));
    }
    return map;
}

}  // namespace engine_assets::bake
