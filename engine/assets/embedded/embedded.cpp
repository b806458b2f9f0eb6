/*
 * Hands out the assets linked into the program as views over their sealed bytes. The font sheet is
 * opened by the baked-image reader on every call, while the voice clips stay sealed and are found
 * by name through one table.
 */
#include "engine/assets/embedded/embedded.hpp"

#include <array>

#include "engine/assets/font_bake.hpp"
#include "engine/assets/image_bake.hpp"

// Defined by the sources the build generates with engine_asset_sealer.
namespace engine_assets::embedded::data {
std::span<const std::uint8_t> dejavu_mono_image();
std::span<const std::uint8_t> voice_bau_abgeschlossen();
std::span<const std::uint8_t> voice_einheit_bereit();
std::span<const std::uint8_t> voice_wir_werden_angegriffen();
std::span<const std::uint8_t> voice_nicht_genug_guthaben();
}  // namespace engine_assets::embedded::data

namespace engine_assets::font_bake {

std::span<const std::uint8_t> ttf_font_sheet_bytes() {
    return embedded::data::dejavu_mono_image();
}

engine_core::Result<engine_core::image::Rgba8Image> ttf_font_sheet_image() {
    return image_bake::read_baked_image(ttf_font_sheet_bytes(), kBuiltInName);
}

}  // namespace engine_assets::font_bake

namespace engine_assets::embedded {

std::span<const VoiceClip> voice_clips() {
    // Built on the first call and kept until the program ends, so the returned span does not
    // dangle. The order is part of the header's promise.
    static const std::array<VoiceClip, 4> clips{{
        {"bau-abgeschlossen", data::voice_bau_abgeschlossen()},
        {"einheit-bereit", data::voice_einheit_bereit()},
        {"wir-werden-angegriffen", data::voice_wir_werden_angegriffen()},
        {"nicht-genug-guthaben", data::voice_nicht_genug_guthaben()},
    }};
    return clips;
}

std::optional<std::span<const std::uint8_t>> voice_clip(std::string_view name) {
    // The match is exact, including case and hyphens.
    for (const VoiceClip& clip : voice_clips()) {
        if (clip.name == name) return clip.bytes;
    }
    return std::nullopt;
}

}  // namespace engine_assets::embedded
