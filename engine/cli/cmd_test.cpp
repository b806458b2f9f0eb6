/*
 * Renders a picture and holds it against a stored reference image, ending in one of three reports:
 * created, equal or different. The picture's name decides the file names, so reference, current
 * render and difference image lie side by side in the golden directory. A missing reference is an
 * error unless the caller accepts new ones, and in that case the current render becomes the
 * reference without a comparison. A mismatch is not an error but a successful run that returns
 * false, after both evidence images were written.
 */
#include "engine/cli/cmd_test.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "engine/cli/cmd_shot.hpp"
#include "engine/cli/json_out.hpp"
#include "engine/cli/same_file.hpp"
#include "engine/core/compare.hpp"
#include "engine/core/text.hpp"
#include "engine/core/write_hint.hpp"

namespace engine_cli::cmd_test {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::image::Rgba8Image;
using engine_core::text::display_path;
namespace fs = std::filesystem;

// Each object passed in needs a "status" string, because `at` throws when the key is absent. Plain
// output puts that status before the same JSON line, as in `equal: {...}`.
void report(entry::Io io, bool json, const nlohmann::json& object) {
    const std::string line = json_out::compact(object);
    if (json) {
        io.out << line << '\n';
    } else {
        io.out << object.at("status").get<std::string>() << ": " << line << '\n';
    }
}

entry::Outcome run(entry::Commands::Test&& a, engine_app::game::Game* game, bool json,
                   entry::Io io) {
    // The picture arguments fill the base part of the request, and the zoom is fixed at 1 so that
    // references stay comparable between runs.
    cmd_shot::RenderRequest request{a, 1, game};
    ENGINE_TRY_ASSIGN(cmd_shot::RenderedPicture current, cmd_shot::render_either(request));

    // A picture named "cube" is compared with cube-soll.png; on a mismatch cube-ist.png and
    // cube-diff.png appear next to it.
    const fs::path reference = a.golden / fmt::format("{}-soll.png", current.name);
    const std::string reference_text = display_path(reference);
    std::error_code probe;
    const fs::file_status status = fs::status(reference, probe);
    // A failed probe counts as missing too, so it leads to GOLDEN_MISSING unless new references
    // are accepted.
    const bool missing = probe || !fs::exists(status);
    if (missing) {
        if (!a.accept_new) {
            return EngineError(ErrorCode::GoldenMissing,
                               "no reference image exists at " + reference_text)
                .with_hint("run again with --accept-new to create it from the current render");
        }
        std::error_code ec;
        // A directory that already exists is no error here.
        fs::create_directories(a.golden, ec);
        if (ec) {
            return engine_core::files::with_write_hint(
                EngineError(ErrorCode::IoWriteFailed, "cannot create golden directory " +
                                                          display_path(a.golden) + ": " +
                                                          ec.message()),
                a.golden, ec.value(), engine_core::files::DirectoryQuestion::ParentExists);
        }
        ENGINE_TRY(current.image.save(reference));
        nlohmann::json created;
        created["note"] = "no reference existed, the current render was accepted as the reference";
        created["reference"] = reference_text;
        created["status"] = "created";
        report(io, json, created);
        return true;
    }

    ENGINE_TRY_ASSIGN(Rgba8Image expected, Rgba8Image::load(reference));
    ENGINE_TRY_ASSIGN(engine_core::compare::ImageComparison cmp,
                      engine_core::compare::compare(expected, current.image, 0.0, a.tolerance));
    if (cmp.equal) {
        nlohmann::json equal;
        equal["differing_pixels"] = cmp.differing_pixels;
        equal["status"] = "equal";
        equal["total_pixels"] = cmp.total_pixels;
        report(io, json, equal);
        return true;
    }
    const auto ist = a.golden / fmt::format("{}-ist.png", current.name);
    const auto diff_path = a.golden / fmt::format("{}-diff.png", current.name);
    // Both output paths are checked before the first is written, so a refusal of either leaves no
    // new image.
    ENGINE_TRY(same_file::refuse_unsafe_outputs({{"golden", ist}, {"golden", diff_path}}));
    ENGINE_TRY(current.image.save(ist));
    ENGINE_TRY_ASSIGN(Rgba8Image diff,
                      engine_core::compare::difference_image(expected, current.image));
    ENGINE_TRY(diff.save(diff_path));
    nlohmann::json different;
    different["differing_pixels"] = cmp.differing_pixels;
    different["max_channel_delta"] = cmp.max_channel_delta;
    different["reference"] = reference_text;
    different["status"] = "different";
    different["total_pixels"] = cmp.total_pixels;
    report(io, json, different);
    // False tells the caller that the pictures differ; errors travel separately as an EngineError.
    return false;
}

}  // namespace engine_cli::cmd_test
