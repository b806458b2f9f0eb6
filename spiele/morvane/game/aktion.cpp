/*
 * Translates a player action between its tag, its key-map slug, its command verb and its label,
 * using two lookup tables indexed by the tag. The key map stores slugs: morvane_default_controls
 * binds them to keys, and from_slug turns a slug back into an action. Both tables must therefore
 * keep the order of Aktion::Variant. The two control-group variants lie past the end of kFixed, so
 * their texts are built from the group number instead.
 */
#include "spiele/morvane/game/aktion.hpp"

#include <array>

namespace morvane::game {

namespace {

struct Row {
    std::string_view slug;
    std::string_view label;
    char32_t letter;
};

// Indexed by tag, for the twenty fixed variants.
constexpr std::array<Row, 20> kFixed{{
    {"build_refinery", "Raffinerie bauen", U'e'},
    {"build_barracks", "Kaserne bauen", U'b'},
    {"build_powerplant", "Kraftwerk bauen", U'c'},
    {"build_warfactory", "Waffenfabrik bauen", U'f'},
    {"build_radar", "Radarkuppel bauen", U'a'},
    {"build_techcenter", "Technikzentrum bauen", U'z'},
    {"build_gunturret", "Geschützturm bauen", U'g'},
    {"build_rocketturret", "Raketenturm bauen", U't'},
    {"train_harvester", "Ernter ausbilden", U'v'},
    {"train_rifleman", "Schütze ausbilden", U'i'},
    {"train_tank", "Panzer ausbilden", U'n'},
    {"train_rocketsoldier", "Raketensoldat ausbilden", U'k'},
    {"train_scout", "Spähwagen ausbilden", U'w'},
    {"train_heavytank", "schwerer Panzer ausbilden", U'h'},
    {"rally", "Sammelpunkt setzen", U'r'},
    {"place", "Gebäude absetzen", U'p'},
    {"deploy", "Entfalten/Abbauen", U'd'},
    {"stance", "Stellung wechseln", U's'},
    {"sell", "Gebäude verkaufen", U'x'},
    {"repair", "Gebäude reparieren", U'o'},
}};

// One verb for each tag from BuildRefinery to Deploy: tag 8 (TrainHarvester) gives 3 and tag 16
// (Deploy) gives 18. Entries go by position alone, so a variant added before Stance needs its verb
// at the same place here, or the ones after it shift.
constexpr std::array<std::uint16_t, 17> kCellVerbs{1, 2, 8, 12, 13, 14, 19, 20, 3, 4, 5, 15, 16, 17, 10, 9, 18};

constexpr std::string_view kRecallPrefix = "control_group_recall_";
constexpr std::string_view kAssignPrefix = "control_group_assign_";

/// An unsigned byte in decimal: one optional leading '+', then at least one digit.
std::optional<std::uint8_t> parse_u8(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Tested after each digit, so a long run of digits stops early and cannot wrap round to a
        // small number: "256" fails on its third digit.
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

std::string Aktion::slug() const {
    if (tag < kFixed.size()) return std::string(kFixed[tag].slug);
    const std::string_view prefix = tag == ControlGroupRecall ? kRecallPrefix : kAssignPrefix;
    return std::string(prefix) + std::to_string(group);
}

std::optional<Aktion> Aktion::from_slug(std::string_view text) {
    for (std::size_t i = 0; i < kFixed.size(); ++i) {
        if (kFixed[i].slug == text) return fixed(static_cast<Variant>(i));
    }
    for (const auto& [prefix, variant] : {std::pair{kRecallPrefix, ControlGroupRecall},
                                          std::pair{kAssignPrefix, ControlGroupAssign}}) {
        if (text.substr(0, prefix.size()) != prefix) continue;
        const auto n = parse_u8(text.substr(prefix.size()));
        // Groups run from 0 to 9, so "control_group_recall_10" gives none although 10 fits a byte.
        // "control_group_recall_+07" is read as group 7, and slug() then writes it without the
        // plus and the zero.
        if (!n || *n >= 10) return std::nullopt;
        return Aktion{variant, *n};
    }
    return std::nullopt;
}

std::optional<std::uint16_t> Aktion::cell_verb() const {
    if (tag < kCellVerbs.size()) return kCellVerbs[tag];
    return std::nullopt;
}

std::string Aktion::label() const {
    if (tag < kFixed.size()) return std::string(kFixed[tag].label);
    const std::string n = std::to_string(group);
    return tag == ControlGroupRecall ? "Gruppe " + n + " abrufen" : "Gruppe " + n + " zuordnen";
}

std::vector<Aktion> steuerung_actions() {
    std::vector<Aktion> rows;
    rows.reserve(30);
    for (std::uint8_t tag = 0; tag < kFixed.size(); ++tag) rows.push_back(Aktion::fixed(static_cast<Aktion::Variant>(tag)));
    for (std::uint8_t n = 1; n <= 9; ++n) rows.push_back(Aktion::recall(n));
    rows.push_back(Aktion::recall(0));
    return rows;
}

engine_input::actionmap::ActionMap morvane_default_controls() {
    using engine_input::actionmap::RawInput;
    using engine_input::live::Key;
    engine_input::actionmap::ActionMap map;
    for (const Row& row : kFixed) {
        map.bind(std::string(row.slug), RawInput::of_key(Key::make_letter(row.letter)));
    }
    for (std::uint8_t n = 0; n <= 9; ++n) {
        // Only recall gets a key of its own here; key_action turns a recall key pressed with
        // Control into an assign.
        map.bind(Aktion::recall(n).slug(), RawInput::of_key(Key::make_digit(n)));
    }
    return map;
}

}  // namespace morvane::game
