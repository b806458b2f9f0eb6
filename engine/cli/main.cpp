// The `engine` executable: the engine's headless tools without a game. It reads
// no settings file; commands that need a game answer GAME_MISSING.
#include <iostream>
#include <string>
#include <vector>

#include "engine/cli/edge.hpp"
#include "engine/cli/entry.hpp"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return engine_cli::edge::guarded(
        [&] {
            std::vector<std::string> args;
            args.reserve(static_cast<std::size_t>(argc));
            for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
            if (args.empty()) args.emplace_back("engine");
            return static_cast<int>(
                engine_cli::entry::run(nullptr, args, engine_cli::entry::Io{std::cout, std::cerr}));
        },
        std::cerr);
}
