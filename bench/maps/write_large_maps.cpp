// Writes the two large benchmark maps as map text, for timing the match tool on them:
//   bench_write_large_maps DIR   writes DIR/rich-1024.map and DIR/sparse-1024.map

#include <fstream>
#include <iostream>
#include <string>

#include "bench/maps/large_maps.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bench_write_large_maps DIR\n";
        return 2;
    }
    const std::string dir = argv[1];
    const auto write = [&](const std::string& name, const engine_assets::terrain::Terrain& map) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out << map.to_text();
        return static_cast<bool>(out.flush());
    };
    if (!write("rich-1024.map", bench_maps::rich_map()) ||
        !write("sparse-1024.map", bench_maps::sparse_map())) {
        std::cerr << "cannot write the maps into " << dir << "\n";
        return 1;
    }
    return 0;
}
