// The per-side rows of the match report and the per-entity report.
#include <cmath>
#include <optional>

#include "spiele/morvane/game/morvane.hpp"
#include "spiele/morvane/rules/parts.hpp"

namespace morvane::game {

namespace {

// The position in this table is the numeric value of parts::UnitKind, so a new or moved enumerator
// needs the same change here: kind 1 reads "tank" and kind 6 reads "mcv".
constexpr std::array<std::string_view, 7> kUnitWords{"rifleman", "tank",  "harvester", "rocketsoldier",
                                                     "scout",    "heavytank", "mcv"};
// Indexed by the numeric value of parts::BuildingKind in the same way, from 0 for "base" to 8 for
// "rocketturret".
constexpr std::array<std::string_view, 9> kBuildingWords{"base",    "refinery",   "barracks",
                                                         "powerplant", "warfactory", "radar",
                                                         "techcenter", "gunturret",  "rocketturret"};

// JSON has no notation for NaN or infinity, so such a coordinate is reported as null. Widening a
// finite float to double is exact, which means 0.1f shows up as roughly 0.100000001 rather than
// 0.1.
nlohmann::json finite_or_null(float value) {
    if (!std::isfinite(value)) return nullptr;
    return static_cast<double>(value);
}

// N is deduced from the table passed in, so the bound follows the table's length. Kind 7 gives
// null for the seven unit words but "gunturret" for the nine building words.
template <std::size_t N>
nlohmann::json word_of(const std::array<std::string_view, N>& words, std::uint8_t kind) {
    if (kind >= N) return nullptr;
    return std::string(words[kind]);
}

}  // namespace

// Returns one row for player 0 and then one for player 1, even when a player owns nothing; such a
// row holds zeros. The live entities and the treasuries are fetched once and scanned again for
// each player.
std::vector<app::SideReport> Morvane::sides(const app::World& world) {
    const auto& ecs = world.ecs;
    const std::vector<EntityId> live = ecs.live_entities();
    const auto treasuries = ecs.collect1<parts::Treasury>();
    std::vector<app::SideReport> rows;
    for (app::PlayerId player : {app::PlayerId{0}, app::PlayerId{1}}) {
        std::uint32_t alive = 0;
        std::int64_t units = 0;
        std::int64_t buildings = 0;
        for (EntityId id : live) {
            const parts::Owner* owner = ecs.get<parts::Owner>(id);
            // Entities without an Owner part count for neither side. The treasuries that build()
            // spawns are among them, since they name their player in their own field.
            if (owner == nullptr || owner->player != player) continue;
            // Counts every owned entity, so alive can exceed units plus buildings when one has
            // neither part.
            ++alive;
            if (ecs.get<parts::Unit>(id) != nullptr) ++units;
            if (ecs.get<parts::Building>(id) != nullptr) ++buildings;
        }
        std::int64_t credits = 0;
        std::int64_t harvested = 0;
        std::int64_t produced = 0;
        // The first treasury of the player supplies the figures and ends the search; a second one
        // would be ignored, not added. Without a treasury the three values stay 0.
        for (const auto& [id, treasury] : treasuries) {
            if (treasury.player != player) continue;
            credits = treasury.credits;
            harvested = treasury.harvested;
            produced = treasury.produced;
            break;
        }
        rows.push_back(app::SideReport{player,
                                       alive,
                                       {{"units", units},
                                        {"buildings", buildings},
                                        {"credits", credits},
                                        {"harvested", harvested},
                                        {"produced", produced}}});
    }
    return rows;
}

// Gives one row per live entity, in the order of live_entities(). Each row carries the same keys
// whatever parts the entity has, and null marks a missing part, so a reader can tell "no cargo"
// from a cargo of 0.
std::vector<nlohmann::json> Morvane::entity_report(const app::World& world) {
    const auto& ecs = world.ecs;
    std::vector<nlohmann::json> report;
    for (EntityId id : ecs.live_entities()) {
        nlohmann::json row = nlohmann::json::object();
        row["index"] = id.index;
        row["generation"] = id.generation;
        const auto* position = ecs.get<parts::Position>(id);
        // The coordinates are checked one by one: a NaN x beside a y of 3.5 gives [null, 3.5],
        // while an entity with no position gives a plain null.
        row["position"] = position ? nlohmann::json::array({finite_or_null(position->x), finite_or_null(position->y)})
                                   : nlohmann::json(nullptr);
        const auto* owner = ecs.get<parts::Owner>(id);
        row["owner"] = owner ? nlohmann::json(owner->player) : nlohmann::json(nullptr);
        const auto* health = ecs.get<parts::Health>(id);
        row["health"] = health ? nlohmann::json::array({health->hp, health->max}) : nlohmann::json(nullptr);
        const auto* unit = ecs.get<parts::Unit>(id);
        row["unit"] = unit ? word_of(kUnitWords, static_cast<std::uint8_t>(unit->kind)) : nlohmann::json(nullptr);
        const auto* building = ecs.get<parts::Building>(id);
        row["building"] = building ? word_of(kBuildingWords, static_cast<std::uint8_t>(building->kind))
                                   : nlohmann::json(nullptr);
        const auto* order = ecs.get<parts::Order>(id);
        // The null test comes first because is_move() is called through the pointer. An order that
        // is not a move reports null, just like no order at all.
        row["order"] = order && order->is_move() ? nlohmann::json(order->tile) : nlohmann::json(nullptr);
        const auto* cargo = ecs.get<parts::Cargo>(id);
        row["cargo"] = cargo ? nlohmann::json(cargo->amount) : nlohmann::json(nullptr);
        const auto* cooldown = ecs.get<parts::Cooldown>(id);
        row["cooldown"] = cooldown ? nlohmann::json(cooldown->ticks) : nlohmann::json(nullptr);
        const auto* treasury = ecs.get<parts::Treasury>(id);
        row["credits"] = treasury ? nlohmann::json(treasury->credits) : nlohmann::json(nullptr);
        row["harvested_morvane"] = treasury ? nlohmann::json(treasury->harvested) : nlohmann::json(nullptr);
        row["produced"] = treasury ? nlohmann::json(treasury->produced) : nlohmann::json(nullptr);
        const auto* field = ecs.get<parts::Field>(id);
        if (field != nullptr) {
            // The amounts are bytes, so the sum needs a wider type: 200 + 100 would wrap to 44 in
            // eight bits. An exhausted field reports 0, not null.
            std::uint64_t left = 0;
            for (std::uint8_t amount : field->amounts) left += amount;
            row["morvane_left"] = left;
        } else {
            row["morvane_left"] = nullptr;
        }
        report.push_back(std::move(row));
    }
    return report;
}

}  // namespace morvane::game
