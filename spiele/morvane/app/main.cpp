// The `morvane` executable: reads the player's settings file beside it, builds the
// game object with the stored key bindings and preferences, runs the command line
// with it, and writes the settings back when the run changed any of them.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "engine/cli/edge.hpp"
#include "engine/cli/entry.hpp"
#include "engine/cli/settings.hpp"
#include "spiele/morvane/app/settings_start.hpp"
#include "spiele/morvane/app/settings_writeback.hpp"

namespace morvane {

/// The process entry; returns the exit code.
std::uint8_t main(const std::vector<std::string>& args) {
    engine_cli::entry::Io io{std::cout, std::cerr};
    const std::optional<std::filesystem::path> path =
        engine_cli::settings::settings_path_beside_executable();
    auto start = read_start(path);
    if (!start.ok()) {
        io.err << start.error().to_text() << '\n';
        return 1;
    }
    game::Morvane game = game_for(*start);
    const std::uint8_t code = engine_cli::entry::run(&game, args, io);
    io.out.flush();
    write_back(path, *start, game, io.err);
    return code;
}

}  // namespace morvane

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return engine_cli::edge::guarded(
        [&] {
            std::vector<std::string> args;
            args.reserve(static_cast<std::size_t>(argc));
            for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
            if (args.empty()) args.emplace_back("morvane");
            return static_cast<int>(morvane::main(args));
        },
        std::cerr);
}
