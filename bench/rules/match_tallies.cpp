// Plays one computer match on the built-in map and prints, per side, the morvane
// brought home and every building and unit kind built or trained, as Markdown rows.
//   match_tallies [level0 level1 seed [swap [map-file]]]   levels 0 leicht, 1 mittel, 2 schwer

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "spiele/morvane/app/tests/match_tally.hpp"
#include "spiele/morvane/rules/katalog.hpp"

namespace {

using namespace morvane;

std::string kinds_text(const auto& counts, const auto& entry_of) {
    std::string text;
    for (const auto& [kind, count] : counts) {
        if (!text.empty()) text += ", ";
        text += std::to_string(count) + " " + std::string(entry_of(kind).display_name);
    }
    return text.empty() ? "none" : text;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arg = [&](int i, unsigned long long fallback) {
        return argc > i ? std::strtoull(argv[i], nullptr, 10) : fallback;
    };
    const std::array<std::uint8_t, 2> levels{static_cast<std::uint8_t>(arg(1, 1)),
                                             static_cast<std::uint8_t>(arg(2, 1))};
    const std::uint64_t seed = arg(3, 1);
    const bool swap = arg(4, 0) != 0;
    game::Morvane game;
    // A fifth argument names a map file to play instead of the built-in map.
    std::string text(game.default_map_text());
    std::string origin = "<built in>";
    if (argc > 5) {
        std::ifstream in(argv[5], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[5]);
            return 1;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        origin = argv[5];
    }
    auto map = engine_assets::terrain::Terrain::parse_text(text, origin);
    if (!map.ok()) {
        std::fprintf(stderr, "%s\n", map.error().to_text().c_str());
        return 1;
    }
    auto tally = testing::tally_match(game, *map, levels, seed, swap);
    if (!tally.ok()) {
        std::fprintf(stderr, "%s\n", tally.error().to_text().c_str());
        return 1;
    }
    const std::string ended = tally->winner ? "won by player " + std::to_string(*tally->winner)
                                            : std::string("undecided");
    std::printf("Seed %llu%s: %s at step %llu.\n\n", static_cast<unsigned long long>(seed),
                swap ? ", starts swapped" : "", ended.c_str(),
                static_cast<unsigned long long>(tally->ticks));
    std::printf("| Player | Morvane unloaded | Built | Trained |\n| --- | --- | --- | --- |\n");
    for (std::size_t p = 0; p < tally->sides.size(); ++p) {
        const testing::SideTally& side = tally->sides[p];
        std::printf("| %zu | %llu | %s | %s |\n", p, static_cast<unsigned long long>(side.unloaded),
                    kinds_text(side.built, katalog::building_entry).c_str(),
                    kinds_text(side.trained, katalog::unit_entry).c_str());
    }
    return 0;
}
