#pragma once
// The sealed assets carried inside the executables (target engine_assets_embedded):
// the built-in TrueType font sheet (declared in font_bake.hpp) and the game's four
// voice clips.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/assets/font_bake.hpp"  // ttf_font_sheet_image, ttf_font_sheet_bytes

namespace engine_assets::embedded {

/// One embedded voice clip: a sealed baked sound, read with
/// engine_assets::sound_bake::read_baked_sound(bytes, name).
struct VoiceClip {
    std::string_view name;
    std::span<const std::uint8_t> bytes;
};

/// The four clips in this order: "bau-abgeschlossen", "einheit-bereit",
/// "wir-werden-angegriffen", "nicht-genug-guthaben".
std::span<const VoiceClip> voice_clips();

/// The sealed bytes of the clip with this name; none for any other name.
std::optional<std::span<const std::uint8_t>> voice_clip(std::string_view name);

}  // namespace engine_assets::embedded
