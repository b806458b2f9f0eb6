/*
 * Folds input events into held keys, held buttons and a pointer position, answers queries on them,
 * and turns analog axis readings into small integer steps. The held lists keep the order of
 * pressing, and the checksum follows that order, so two states match only if the same keys went
 * down in the same sequence.
 */
#include "engine/input/live.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/float_cast.hpp"

namespace engine_input::live {

namespace {

std::uint32_t key_code(const Key& key) {
    switch (key.kind) {
        // The offsets keep the groups apart: plain kinds take 1 to 9, an 8-bit digit 100 to 355,
        // and letters start at 1000, so 'a' gives 1097.
        case KeyKind::Digit: return 100u + key.digit;
        case KeyKind::Letter: return 1000u + static_cast<std::uint32_t>(key.letter);
        default: return static_cast<std::uint32_t>(key.kind) + 1u;
    }
}

}  // namespace

void InputState::apply(InputEvent event) {
    if (const auto* pressed = std::get_if<event::KeyPressed>(&event)) {
        // A repeated press adds nothing, so the checksum sees a held key once.
        if (!is_down(pressed->key)) keys_down.push_back(pressed->key);
    } else if (const auto* released = std::get_if<event::KeyReleased>(&event)) {
        std::erase(keys_down, released->key);
    } else if (const auto* moved = std::get_if<event::PointerMoved>(&event)) {
        pointer = Pointer{moved->x, moved->y};
    } else if (const auto* down = std::get_if<event::ButtonPressed>(&event)) {
        if (!is_button_down(down->button)) buttons_down.push_back(down->button);
    } else if (const auto* up = std::get_if<event::ButtonReleased>(&event)) {
        std::erase(buttons_down, up->button);
    }
    // Moved last, because the pointers from get_if refer into event.
    events.push_back(std::move(event));
}

bool InputState::is_down(Key key) const {
    return std::find(keys_down.begin(), keys_down.end(), key) != keys_down.end();
}

bool InputState::is_button_down(MouseButton button) const {
    return std::find(buttons_down.begin(), buttons_down.end(), button) != buttons_down.end();
}

void InputState::write_checksum(engine_core::checksum::ChecksumHasher& hasher) const {
    // Writing the count first marks where the keys end and the buttons begin.
    hasher.write_u32(static_cast<std::uint32_t>(keys_down.size()));
    for (const Key& key : keys_down) hasher.write_u32(key_code(key));
    hasher.write_u32(static_cast<std::uint32_t>(buttons_down.size()));
    for (MouseButton button : buttons_down) hasher.write_u32(static_cast<std::uint32_t>(button));
    hasher.write_i32(pointer.x);
    hasher.write_i32(pointer.y);
}

std::int8_t quantize_axis(float value) {
    float v = value;
    if (v < -1.0f) v = -1.0f;
    if (v > 1.0f) v = 1.0f;
    if (std::fabs(v) < 0.15f) return 0;  // false for NaN, which converts to 0 below
    // At the dead zone's edge 0.15 gives 1.2 and rounds to 1, 0.5 gives 4, and 1.0 gives 8.
    float steps = std::round(v * 8.0f);
    if (steps < -128.0f) steps = -128.0f;
    if (steps > 127.0f) steps = 127.0f;
    return engine_core::saturating_cast<std::int8_t>(steps);
}

}  // namespace engine_input::live
