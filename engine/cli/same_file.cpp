/*
 * Compares paths by the file they reach, not by how they are spelled, and turns a collision into
 * an InvalidArgument error whose hint names the option to change. `check` works on the parsed
 * command line alone and compares options with each other. `refuse_unsafe_outputs` belongs later
 * in a run, because `refuse_input` asks which files have been read so far. Nothing here creates or
 * changes a file, so a caller must look at the result before it opens an output.
 */
#include "engine/cli/same_file.hpp"

#include <sys/stat.h>

#include <map>
#include <utility>

#include <fmt/format.h>

#include "engine/core/file_write.hpp"
#include "engine/core/inputs_seen.hpp"
#include "engine/core/text.hpp"

namespace engine_cli::same_file {

namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using C = entry::Commands;

// Gives null for an option that was not given, which `refuse_overlap` skips. The pointer leads
// into the optional itself, so the command must outlive the call that uses it.
template <typename T>
const std::filesystem::path* given(const std::optional<T>& path) {
    return path ? &*path : nullptr;
}

}  // namespace

engine_core::Result<void> refuse_overlap(std::initializer_list<Named> outputs,
                                         std::initializer_list<Named> inputs) {
    for (const Named& out : outputs) {
        struct stat written {};
        // stat follows symbolic links, so a link to an input counts as that input. An output that
        // does not exist yet fails here and is skipped, since it cannot be an existing input.
        if (out.path == nullptr || ::stat(out.path->c_str(), &written) != 0) continue;
        for (const Named& in : inputs) {
            struct stat read {};
            if (in.path == nullptr || ::stat(in.path->c_str(), &read) != 0) continue;
            // Both numbers must agree, because an inode number is unique only within its device.
            if (written.st_dev != read.st_dev || written.st_ino != read.st_ino) continue;
            return EngineError(
                       ErrorCode::InvalidArgument,
                       fmt::format(
                           "--{} {} is the same file as --{} {}: writing it would destroy an input "
                           "of this run",
                           out.option, engine_core::text::display_path(*out.path), in.option,
                           engine_core::text::display_path(*in.path)))
                .with_hint(fmt::format("give --{} another path", out.option));
        }
    }
    return {};
}

engine_core::Result<void> refuse_input(std::string_view option, const std::filesystem::path& out) {
    const auto input = engine_core::files::input_behind(out);
    if (!input) return {};
    return EngineError(
               ErrorCode::InvalidArgument,
               fmt::format("--{} {} is the same file as {}, which this run read: writing it "
                           "would destroy an input of this run",
                           option, engine_core::text::display_path(out),
                           engine_core::text::display_path(*input)))
        .with_hint(fmt::format("give --{} another path", option));
}

engine_core::Result<void> refuse_shared(const std::vector<Output>& outputs) {
    std::map<std::string, std::size_t> by_place;
    std::map<std::pair<dev_t, ino_t>, std::size_t> by_file;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Output& out = outputs[i];
        std::optional<std::size_t> earlier;
        // The landing path serves as a key even for a file that is not there yet. On a duplicate,
        // emplace keeps the old entry: for outputs A, B, A the third finds index 0, so the message
        // names output 2 first and output 0 as the earlier one.
        const auto place = by_place.emplace(engine_core::files::landing_path(out.path).native(), i);
        if (!place.second) earlier = place.first->second;
        // Two names of one existing object: hard links, or two descriptors on one pipe.
        struct stat info {};
        if (!earlier && ::stat(out.path.c_str(), &info) == 0) {
            const auto file = by_file.emplace(std::pair(info.st_dev, info.st_ino), i);
            if (!file.second) earlier = file.first->second;
        }
        if (!earlier) continue;
        const Output& first = outputs[*earlier];
        return EngineError(ErrorCode::InvalidArgument,
                           fmt::format("--{} {} names the same file as --{} {}: one output of "
                                       "this run would overwrite another",
                                       out.option, engine_core::text::display_path(out.path),
                                       first.option, engine_core::text::display_path(first.path)))
            .with_hint(fmt::format("give --{} another path", out.option));
    }
    return {};
}

engine_core::Result<void> refuse_unsafe_outputs(const std::vector<Output>& outputs) {
    // Inputs are checked first, so an output that breaks both rules is reported as overwriting an
    // input.
    for (const Output& out : outputs) ENGINE_TRY(refuse_input(out.option, out.path));
    return refuse_shared(outputs);
}

// A new command that writes a file needs its own branch here; without one it reaches the last
// return and passes unchecked.
engine_core::Result<void> check(const C::Variant& command) {
    if (const auto* a = std::get_if<C::State>(&command)) {
        return refuse_overlap({{"out", given(a->out)}},
                              {{"scene", &a->scene}, {"input", given(a->input)}});
    }
    if (const auto* a = std::get_if<C::Play>(&command)) {
        return refuse_overlap({{"record", given(a->record)}},
                              {{"scene", &a->scene}, {"input", given(a->input)}});
    }
    if (const auto* a = std::get_if<C::Save>(&command)) {
        return refuse_overlap({{"out", &a->out}},
                              {{"scene", &a->scene}, {"input", given(a->input)}});
    }
    if (const auto* a = std::get_if<C::Shot>(&command)) {
        return refuse_overlap({{"out", &a->out}}, {{"scene", given(a->scene)}});
    }
    return {};
}

}  // namespace engine_cli::same_file
