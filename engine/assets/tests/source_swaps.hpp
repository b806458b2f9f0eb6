#pragma once
// A source that changes while a bake reads it, without timing: this test program
// defines `open` in front of the C library's own, and while a path is armed, each
// opening of it first puts the next of its versions in place by a rename, as an
// editor saving the file would. Left unarmed, `open` passes straight through.

#include <filesystem>
#include <string>
#include <vector>

namespace engine_assets_test::swaps {

/// From now on every opening of `path` finds the next of `versions` in its place
/// (the first opening the second version, and round again); empty `versions` ends it.
void at_each_open(std::filesystem::path path, std::vector<std::string> versions);

}  // namespace engine_assets_test::swaps
