#pragma once
// The player's actions: their key-map names (slugs), the command verb each sends
// at the tile under the pointer, their labels on the controls screen, the rows of
// that screen, and the key map the game starts with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/actionmap.hpp"

namespace morvane::game {

struct Aktion {
    enum Variant : std::uint8_t {
        BuildRefinery = 0,
        BuildBarracks,
        BuildPowerPlant,
        BuildWarFactory,
        BuildRadar,
        BuildTechCenter,
        BuildGunTurret,
        BuildRocketTurret,
        TrainHarvester,
        TrainRifleman,
        TrainTank,
        TrainRocketSoldier,
        TrainScout,
        TrainHeavyTank,
        Rally,
        Place,
        Deploy,
        Stance,
        Sell,
        Repair,
        ControlGroupRecall,
        ControlGroupAssign,
    };

    std::uint8_t tag = BuildRefinery;
    /// 0 to 9 for the two control-group variants, 0 otherwise.
    std::uint8_t group = 0;

    static constexpr Aktion fixed(Variant variant) { return Aktion{variant, 0}; }
    static constexpr Aktion recall(std::uint8_t n) { return Aktion{ControlGroupRecall, n}; }
    static constexpr Aktion assign(std::uint8_t n) { return Aktion{ControlGroupAssign, n}; }

    /// The key-map action name.
    std::string slug() const;
    /// Reads a key-map action name back; none for any name the game does not know.
    static std::optional<Aktion> from_slug(std::string_view text);
    /// The verb sent for the tile under the pointer; none from `Stance` on.
    std::optional<std::uint16_t> cell_verb() const;
    /// The row label of the controls screen.
    std::string label() const;

    bool operator==(const Aktion&) const = default;
};

/// The 30 rows of the controls screen: the twenty fixed actions, then recall of
/// groups 1 to 9, then group 0.
std::vector<Aktion> steuerung_actions();

/// The key map without stored bindings: one letter per fixed action, digits 0 to 9
/// recalling their groups.
engine_input::actionmap::ActionMap morvane_default_controls();

}  // namespace morvane::game
