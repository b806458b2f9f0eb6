// Build-time host tool: bakes one embedded asset into a C++ source holding its
// sealed bytes as an array.
//
//   engine_asset_sealer font  FONT.ttf  OUT.cpp SYMBOL
//   engine_asset_sealer sound CLIP.wav  OUT.cpp SYMBOL
//
// The generated file defines `std::span<const std::uint8_t> SYMBOL()` in
// namespace engine_assets::embedded::data.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "engine/assets/bake_common.hpp"
#include "engine/assets/font_bake.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/assets/sound_bake.hpp"
#include "engine/core/text.hpp"

namespace {

namespace fs = std::filesystem;
using engine_assets::bake::read_file;

int fail(const std::string& text) {
    std::fprintf(stderr, "engine_asset_sealer: %s\n", text.c_str());
    return 1;
}

bool is_identifier(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string source_text(const std::vector<std::uint8_t>& bytes, std::string_view symbol,
                        std::string_view origin) {
    std::string out;
    out.reserve(bytes.size() * 5 + 512);
    out += fmt::format("// Generated at build time by engine_asset_sealer from {}; do not edit.\n",
                       origin);
    out += "#include <cstddef>\n#include <cstdint>\n#include <span>\n\n";
    out += "namespace engine_assets::embedded::data {\nnamespace {\n";
    out += fmt::format("alignas(8) const std::uint8_t k_bytes[{}] = {{\n",
                       bytes.empty() ? 1 : bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += fmt::format("{}{},", i % 24 == 0 ? "" : " ", bytes[i]);
        if (i % 24 == 23) out += '\n';
    }
    out += "\n};\n}  // namespace\n\n";
    out += fmt::format("std::span<const std::uint8_t> {}() {{ return {{k_bytes, {}}}; }}\n\n",
                       symbol, bytes.size());
    out += "}  // namespace engine_assets::embedded::data\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return fail("usage: engine_asset_sealer font|sound INPUT OUTPUT.cpp SYMBOL");
    const std::string_view kind = argv[1];
    const fs::path input = argv[2];
    const fs::path output = argv[3];
    const std::string_view symbol = argv[4];
    if (!is_identifier(symbol)) return fail(fmt::format("{} is not a C++ identifier", symbol));

    auto source = read_file(input);
    if (!source.ok()) return fail(source.error().to_text());
    std::vector<std::uint8_t> sealed;
    if (kind == "font") {
        auto sheet = engine_assets::font_bake::bake_font_sheet(*source);
        if (!sheet.ok()) return fail(sheet.error().to_text());
        sealed = engine_assets::image_bake::write_baked_image(*sheet);
    } else if (kind == "sound") {
        const std::string name = input.filename().string();
        auto sound = engine_assets::sound_bake::decode_wav(*source, name);
        if (!sound.ok()) return fail(sound.error().to_text());
        sealed = engine_assets::sound_bake::write_baked_sound(*sound);
    } else {
        return fail(fmt::format("unknown kind {}; use font or sound", kind));
    }

    const std::string text = source_text(sealed, symbol, input.filename().string());
    fs::path partial = output;
    partial += ".partial";
    auto written = engine_assets::bake::write_file(
        partial, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                               text.size()));
    if (!written.ok()) return fail(written.error().to_text());
    std::error_code ec;
    fs::rename(partial, output, ec);
    if (ec)
        return fail(fmt::format("cannot rename {}: {}", engine_core::text::display_path(partial),
                                ec.message()));
    return 0;
}
