#pragma once
// A tool never writes over one of its own inputs: an output path that names the
// same file as an input (the same device and inode, whatever the spelling or
// the links on the way) is refused before anything is written. Nor does one
// output of a run overwrite another: two outputs that land on one file are
// refused the same way.

#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "engine/cli/grammar.hpp"
#include "engine/core/result.hpp"

namespace engine_cli::same_file {

/// A path given on the command line, with the option that gave it.
struct Named {
    std::string_view option;
    const std::filesystem::path* path = nullptr;  // none: the option was not given
};

/// INVALID_ARGUMENT naming both options when an output is one of the inputs.
engine_core::Result<void> refuse_overlap(std::initializer_list<Named> outputs,
                                         std::initializer_list<Named> inputs);

/// INVALID_ARGUMENT when `out` is a file this run has read, even one no option
/// named (the map a scene names, a baked file): checked just before writing it.
engine_core::Result<void> refuse_input(std::string_view option, const std::filesystem::path& out);

/// A file a run is about to write, with the option that named it or its folder.
struct Output {
    std::string_view option;
    std::filesystem::path path;
};

/// INVALID_ARGUMENT when two of `outputs` name one file: the same place once the
/// links are followed and the spelling is set aside (whether or not the file is
/// there yet), or the same existing file. The later one is named.
engine_core::Result<void> refuse_shared(const std::vector<Output>& outputs);

/// Both checks for the outputs of one run, just before the first is written: no
/// output is a file this run read (`refuse_input`), and no two are one file.
engine_core::Result<void> refuse_unsafe_outputs(const std::vector<Output>& outputs);

/// The check for one parsed command line; commands without outputs pass.
engine_core::Result<void> check(const entry::Commands::Variant& command);

}  // namespace engine_cli::same_file
