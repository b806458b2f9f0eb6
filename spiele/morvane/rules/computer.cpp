// The computer player's decisions: one function per rule, tried in order, and
// the one command each decision gives.

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>
#include <vector>

#include "spiele/morvane/rules/ai.hpp"
#include "spiele/morvane/rules/commands.hpp"
#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/production.hpp"
#include "spiele/morvane/rules/shared.hpp"
#include "spiele/morvane/rules/visit.hpp"
#include "spiele/revidaror/computer.hpp"

namespace morvane::ai {

namespace {

using engine_sim::command::Command;
using engine_sim::command::CommandTarget;
using engine_sim::command::PlayerCommand;
using parts::Bauart;
using parts::BuildingKind;
using parts::UnitKind;

// Measured in tiles, as a straight line from a building's origin tile, with the boundary included:
// an enemy unit 6 columns and 5 rows away (about 7.8) is a threat, one 6 columns and 6 rows away
// (about 8.5) is not.
constexpr float kThreatReach = 8.0f;
// The computer places buildings only where placement accepts them: near its own.
constexpr bool kNeedNear = true;

// Sent below with an entity and a cell, so it moves that one harvester and not the player's whole
// harvester group.
constexpr std::uint16_t kVerbSendHarvester = 6;
// With a bare cell this verb addresses the player's units other than `Ernter`; with an entity and
// a cell it moves that unit alone, which is how the scout is sent.
constexpr std::uint16_t kVerbSendArmy = 7;
constexpr std::uint16_t kVerbPlace = 9;

// The order matters: rule 10 settles on the first kind here that the player may build, so an
// earlier kind hides the later ones even while it cannot be paid for.
const std::array<UnitKind, 4> kPreference{UnitKind::SchwererPanzer, UnitKind::Panzer, UnitKind::Raketensoldat,
                                          UnitKind::Schuetze};

Decision build(BuildingKind kind) { return Decision{kBuild, parts::byte_of(kind)}; }
Decision train(UnitKind kind) { return Decision{kTrain, parts::byte_of(kind)}; }
Decision act(std::uint8_t action) { return Decision{action, 0}; }

// The queue sits on the same entity as the treasury, so a player without a treasury has no queue
// either, and callers must accept null.
const parts::ProductionQueue* queue_of(const World& world, PlayerId player) {
    const auto treasury = systems::treasury_of(world, player);
    return treasury ? world.ecs.get<parts::ProductionQueue>(treasury->first) : nullptr;
}

// One list holds the entries of several posts, so the first match is the head of that post's own
// line. A null queue gives null, which lets callers pass on the result of queue_of unchecked.
const parts::QueueEntry* first_on_post(const parts::ProductionQueue* queue, std::uint8_t post) {
    if (queue == nullptr) return nullptr;
    for (const parts::QueueEntry& e : queue->entries) {
        if (e.post == post) return &e;
    }
    return nullptr;
}

// Everything a decision looks at, gathered once; the costly look-ups (buildable
// tiles, the enemy target) are made only when a rule gets as far as asking.
struct Facts {
    // Held by reference, so a Facts must not outlive the world it was gathered from.
    const World& world;
    PlayerId player;
    Plan plan;
    std::optional<std::uint32_t> base;
    std::uint32_t credits = 0;
    std::int32_t power = 0;
    // Indexed by the kind's byte. Only buildings that stand in the world are counted, not queued
    // ones, which is why the rules also look at `queued`.
    std::array<std::uint32_t, parts::kBuildingKindCount> buildings{};
    std::uint32_t scouts = 0;
    std::uint32_t harvesters = 0;
    // Idle and busy cover the player's units other than scouts and harvesters; a unit without an
    // `Order` counts as busy.
    std::uint32_t idle = 0;
    std::uint32_t busy = 0;
    bool threat = false;
    bool queued = false;
    // Half of what the head of the building post still has to be paid, kept back when units are
    // bought; 0 while that post is empty.
    std::uint32_t reserve = 0;
    const parts::ProductionQueue* queue = nullptr;

    std::uint32_t army() const { return idle + busy; }
    std::uint32_t count(BuildingKind kind) const { return buildings[parts::byte_of(kind)]; }
    bool may(BuildingKind kind) const { return systems::darf_bauen(world, player, false, parts::byte_of(kind)); }
    bool may(UnitKind kind) const { return systems::darf_bauen(world, player, true, parts::byte_of(kind)); }
    bool has_base() const { return base.has_value(); }
    // The base test comes first because the search starts from the base tile; without a base the
    // answer is false.
    bool tile(std::uint32_t w, std::uint32_t h) const {
        return base && buildable_tile_near(world, *base, w, h, kNeedNear, player).has_value();
    }
    bool enemy() const { return enemy_target(world, player, base.value_or(0)).has_value(); }
    bool post_has_entry(std::uint8_t post) const { return first_on_post(queue, post) != nullptr; }
    // With a reserve of 300, a unit costing 600 needs 900 credits. Rules that demand an empty
    // building post can compare credits directly, since the reserve is 0 there.
    bool affords(std::uint32_t cost) const { return credits >= reserve + cost; }
};

Facts gather_facts(const World& world, PlayerId player) {
    // The plan is left empty at first because plan_of needs the base tile, which this same
    // initialiser looks up.
    Facts f{world, player, {}, build::base_tile_of(world, player)};
    f.plan = plan_of(revidaror::computer::computer_level(world, player), f.base, world.seed);
    if (const auto treasury = systems::treasury_of(world, player)) f.credits = treasury->second.credits;
    f.power = systems::power_supply(world, player);

    // Filled by the building visit and read by the unit visit, so the two visits must keep this
    // order or no threat would be found.
    std::vector<parts::Position> origins;
    systems::visit<parts::Building, parts::Owner>(
        world.ecs, [&](EntityId, const parts::Building& b, const parts::Owner& o) {
            if (o.player != player) return;
            f.buildings[parts::byte_of(b.kind)] += 1;
            // A building whose origin is off the grid still counts as owned but has no column and
            // row to measure a threat from.
            if (systems::on_grid(world.nav, b.origin)) {
                origins.push_back(parts::Position{static_cast<float>(b.origin % world.nav.width),
                                                  static_cast<float>(b.origin / world.nav.width)});
            }
        });
    systems::visit<parts::Unit, parts::Owner>(world.ecs, [&](EntityId id, const parts::Unit& u, const parts::Owner& o) {
        if (o.player == player) {
            if (u.kind == UnitKind::Spaehwagen) {
                f.scouts += 1;
            } else if (u.kind == UnitKind::Ernter) {
                f.harvesters += 1;
            } else {
                const parts::Order* order = world.ecs.get<parts::Order>(id);
                if (order != nullptr && order->is_idle()) {
                    f.idle += 1;
                } else {
                    f.busy += 1;
                }
            }
            return;
        }
        // Each unit with another owner gets here. Foreign harvesters are no threat, and one hit is
        // enough, so later units skip the distance work.
        if (f.threat || u.kind == UnitKind::Ernter) return;
        const parts::Position* p = world.ecs.get<parts::Position>(id);
        if (p == nullptr) return;
        for (const parts::Position& origin : origins) {
            const float dx = p->x - origin.x;
            const float dy = p->y - origin.y;
            if (std::sqrt(dx * dx + dy * dy) <= kThreatReach) {
                f.threat = true;
                break;
            }
        }
    });

    f.queue = queue_of(world, player);
    if (const parts::QueueEntry* head = first_on_post(f.queue, katalog::kPostBuildings)) {
        f.queued = true;
        const std::int64_t cost = build::queue_bauart(head->what.tag, head->what.kind).cost;
        // The subtraction is done in signed 64 bits and stopped at 0, so an overpaid entry cannot
        // wrap to a huge reserve. With a cost of 1000 and 400 paid, 600 are open and the reserve
        // is 300.
        f.reserve = static_cast<std::uint32_t>(std::max<std::int64_t>(cost - head->paid, 0) / 2);
    }
    return f;
}

// Both paths return a value, which is why commit and rule 11 may dereference the result without a
// test.
std::optional<Decision> free_harvester_or_wait(const Facts& f) {
    if (stecken_gebliebener_ernter(f.world, f.player)) return act(kFreeHarvester);
    return act(kWait);
}

// Commit k of the expansion steps.
Decision commit(const Facts& f, BuildingKind kind) {
    // Once a step gets here the decision ends either way: when money is short or the building post
    // is taken, the later rules are not asked, so the credits are not spent on units first.
    if (f.affords(katalog::building_entry(kind).cost) && !f.queued) return build(kind);
    return *free_harvester_or_wait(f);
}

// Calls the army home only when no unit is idle; with even one idle unit the threat alone does not
// trigger it.
std::optional<Decision> rule_1_gather(const Facts& f) {
    if (f.threat && f.idle == 0 && f.busy > 0) return act(kGather);
    return std::nullopt;
}

std::optional<Decision> rule_2_early_attack(const Facts& f) {
    // The opening attack for a player with none of the three building kinds and nothing in the
    // building post. The enemy search stands last because it is costly and && stops at the first
    // false test.
    if (f.world.tick >= 31 && f.count(BuildingKind::Raffinerie) == 0 && f.count(BuildingKind::Kaserne) == 0 &&
        f.count(BuildingKind::Waffenfabrik) == 0 && !f.queued && f.idle > 0 && f.enemy()) {
        return act(kAttack);
    }
    return std::nullopt;
}

std::optional<Decision> rule_3_power(const Facts& f) {
    // The footprint and the credit threshold are written out here and in the other building rules
    // before expansion, while commands_for places by the catalogue's width and height; a changed
    // catalogue entry does not move these numbers.
    if (f.power < 120 && f.may(BuildingKind::Kraftwerk) && f.has_base() && f.tile(2, 2) && f.credits >= 300 &&
        !f.queued) {
        return build(BuildingKind::Kraftwerk);
    }
    return std::nullopt;
}

std::optional<Decision> rule_4_refinery(const Facts& f) {
    if (f.count(BuildingKind::Raffinerie) == 0 && f.may(BuildingKind::Raffinerie) && f.has_base() && f.tile(3, 2) &&
        f.credits >= 1400 && !f.queued) {
        return build(BuildingKind::Raffinerie);
    }
    return std::nullopt;
}

std::optional<Decision> rule_5_harvester(const Facts& f) {
    // Two harvesters per refinery, at least two, and no more than the plan's cap: no refinery
    // gives 2, three give 6, and with a cap of 4 those 6 become 4.
    const std::uint32_t wanted =
        std::min(f.plan.harvester_cap, std::max(2 * f.count(BuildingKind::Raffinerie), std::uint32_t{2}));
    // A harvester in production is not in `harvesters` yet, so the test of the vehicle post keeps
    // this rule from ordering another one meanwhile.
    if (f.harvesters < wanted && f.may(UnitKind::Ernter) && f.affords(900) &&
        !f.post_has_entry(katalog::kPostVehicles)) {
        return train(UnitKind::Ernter);
    }
    return std::nullopt;
}

std::optional<Decision> rule_6_barracks(const Facts& f) {
    if (f.count(BuildingKind::Kaserne) == 0 && f.may(BuildingKind::Kaserne) && f.has_base() && f.tile(2, 2) &&
        f.credits >= 1000 && !f.queued) {
        return build(BuildingKind::Kaserne);
    }
    return std::nullopt;
}

std::optional<Decision> rule_7_attack(const Facts& f) {
    if (f.count(BuildingKind::Raffinerie) < 1 || f.army() < f.plan.army_min) return std::nullopt;
    // Signed arithmetic, because fewer idle units than the reserve would wrap around in unsigned
    // numbers.
    const std::int64_t ready = std::max<std::int64_t>(static_cast<std::int64_t>(f.idle) - f.plan.reserve_units, 0);
    // Estimates how many groups are already out, counting at most two. The plan's attack_group
    // must not be 0, as it is the divisor.
    const std::int64_t groups = std::min<std::uint32_t>(f.busy / f.plan.attack_group, 2);
    // Groups already out raise the bar. With 9 idle, a reserve of 2, 12 busy, a group size of 5
    // and an extra of 1, 7 are ready and 5 + 2 * 1 = 7 are needed, so the attack goes ahead.
    if (ready >= static_cast<std::int64_t>(f.plan.attack_group) + groups * f.plan.group_extra && f.enemy()) {
        return act(kAttack);
    }
    return std::nullopt;
}

std::optional<Decision> rule_9_scout(const Facts& f) {
    if (f.plan.tech && f.scouts == 0 && f.army() >= f.plan.army_min && f.may(UnitKind::Spaehwagen) &&
        f.affords(600) && !f.post_has_entry(katalog::kPostVehicles)) {
        return train(UnitKind::Spaehwagen);
    }
    return std::nullopt;
}

std::optional<Decision> rule_10_units(const Facts& f) {
    for (const UnitKind kind : kPreference) {
        if (kind == UnitKind::SchwererPanzer && f.plan.no_heavy) continue;
        if (!f.may(kind)) continue;
        const katalog::Entry& entry = katalog::unit_entry(kind);
        // The first permitted kind decides alone: if it is too dear or its post is occupied, the
        // rule gives nothing and does not fall back to a later kind.
        if (f.affords(entry.cost) && !f.post_has_entry(entry.post)) return train(kind);
        return std::nullopt;
    }
    return std::nullopt;
}

Decision rule_11_scout_or_free(const Facts& f) {
    if (leerlauf_spaeher(f.world, f.player) && f.enemy()) return act(kScout);
    return *free_harvester_or_wait(f);
}

// Where the expansion steps send the decision when they commit nothing.
enum class Next { Rule9, Rule10 };

// Expansion steps a to g: a committed building, or the rule to go on with.
std::variant<Decision, Next> expansion(const Facts& f) {
    const bool tech = f.plan.tech;
    // a. An early gun turret.
    if (f.plan.early_turret && tech && f.count(BuildingKind::Geschuetzturm) == 0 &&
        f.count(BuildingKind::Kaserne) >= 1 && f.may(BuildingKind::Geschuetzturm) && f.has_base() && f.tile(1, 1)) {
        return commit(f, BuildingKind::Geschuetzturm);
    }
    bool to_e = false;
    // b. A war factory.
    if (tech && f.count(BuildingKind::Waffenfabrik) == 0) {
        if (f.may(BuildingKind::Waffenfabrik) && f.has_base() && f.tile(3, 3)) {
            return commit(f, BuildingKind::Waffenfabrik);
        }
        // Steps c and d both ask for at least one `Waffenfabrik`, so jumping over them here only
        // saves their look-ups.
        to_e = true;
    }
    if (!to_e) {
        // c. A radar.
        if (tech && f.count(BuildingKind::Radarkuppel) == 0 && f.count(BuildingKind::Waffenfabrik) >= 1 &&
            f.may(BuildingKind::Radarkuppel) && f.has_base() && f.tile(2, 2)) {
            return commit(f, BuildingKind::Radarkuppel);
        }
        // d. A tech centre.
        if (tech && f.count(BuildingKind::Technikzentrum) == 0 && f.count(BuildingKind::Waffenfabrik) >= 1 &&
            f.may(BuildingKind::Technikzentrum) && f.has_base() && f.tile(2, 2)) {
            return commit(f, BuildingKind::Technikzentrum);
        }
    }
    // e. Another refinery.
    if (f.count(BuildingKind::Raffinerie) < f.plan.refinery_cap && f.may(BuildingKind::Raffinerie) && f.has_base()) {
        if (f.tile(3, 2)) return commit(f, BuildingKind::Raffinerie);
        // Without tech the steps end at e, so such a plan gets no turrets from f and g. Rule 9
        // also asks for tech, so this exit and the one to rule 10 lead to the same decision.
        if (!tech) return Next::Rule9;
    } else if (!tech) {
        return Next::Rule10;
    }
    // f. Gun turrets.
    if (f.count(BuildingKind::Geschuetzturm) < f.plan.turret_cap && f.count(BuildingKind::Kaserne) >= 1 &&
        f.may(BuildingKind::Geschuetzturm) && f.has_base() && f.tile(1, 1)) {
        // The cap applies to each turret kind separately: a cap of 2 allows two gun turrets here
        // and two rocket turrets in g.
        return commit(f, BuildingKind::Geschuetzturm);
    }
    // g. Rocket turrets.
    if (f.count(BuildingKind::Raketenturm) < f.plan.turret_cap && f.count(BuildingKind::Radarkuppel) >= 1 &&
        f.may(BuildingKind::Raketenturm) && f.has_base() && f.tile(1, 1)) {
        return commit(f, BuildingKind::Raketenturm);
    }
    return Next::Rule9;
}

Decision decide_from(const Facts& f) {
    // The order is the priority, since the first rule that answers ends the decision; a power
    // plant, for example, goes before a refinery.
    for (const auto rule : {rule_1_gather, rule_2_early_attack, rule_3_power, rule_4_refinery, rule_5_harvester,
                            rule_6_barracks, rule_7_attack}) {
        if (const auto decision = rule(f)) return *decision;
    }
    Next next = Next::Rule9;
    // Expansion stands where a rule 8 would. An army below the plan's minimum skips it and goes on
    // with rule 9.
    if (f.army() >= f.plan.expand_min) {
        const auto expanded = expansion(f);
        if (const Decision* decision = std::get_if<Decision>(&expanded)) return *decision;
        next = std::get<Next>(expanded);
    }
    if (next == Next::Rule9) {
        if (const auto decision = rule_9_scout(f)) return *decision;
    }
    if (const auto decision = rule_10_units(f)) return *decision;
    return rule_11_scout_or_free(f);
}

PlayerCommand game_verb(PlayerId player, std::uint16_t verb, CommandTarget::Value target) {
    return PlayerCommand{Command{Command::GameVerb{verb, CommandTarget{std::move(target)}}}, player};
}

}  // namespace

void all_computer_commands(const World& world, std::vector<PlayerCommand>& commands) {
    // Tick 0 is a decision tick too. Commands are only collected and the world stays unchanged, so
    // each computer player decides on the same state.
    if (world.tick % kDecisionPeriod != 0) return;
    for (const std::uint8_t player : revidaror::computer::computer_players(world)) commands_for(world, player, commands);
}

// Adds at most one command. A finished entry at the head of the building post goes before the
// rules; otherwise the decision is turned into a verb, and look-ups that fail here simply give no
// command.
void commands_for(const World& world, PlayerId player, std::vector<PlayerCommand>& commands) {
    const auto base = build::base_tile_of(world, player);
    if (!base) return;
    const parts::ProductionQueue* queue = queue_of(world, player);
    if (const parts::QueueEntry* head = first_on_post(queue, katalog::kPostBuildings)) {
        const katalog::Entry& entry = build::queue_bauart(head->what.tag, head->what.kind);
        if (head->steps >= entry.build_ticks) {
            if (head->what.is_unit()) return;
            const auto tile = buildable_tile_near(world, *base, entry.width, entry.height, kNeedNear, player);
            if (tile) commands.push_back(game_verb(player, kVerbPlace, CommandTarget::Cell{*tile}));
            // Returns even when no tile was found, so no rule is tried while the finished building
            // still waits for its place.
            return;
        }
    }
    const Decision decision = decide(world, player);
    switch (decision.action) {
        case kAttack: {
            // A Decision carries only an action and a kind, so the target is looked up again here.
            // The army is sent beside it, because free_tile_near does not consider the tile
            // itself.
            const auto target = enemy_target(world, player, *base);
            const auto free = target ? build::free_tile_near(world, *target) : std::nullopt;
            if (free) commands.push_back(game_verb(player, kVerbSendArmy, CommandTarget::Cell{*free}));
            return;
        }
        case kBuild: {
            if (first_on_post(queue, katalog::kPostBuildings) != nullptr) return;
            const auto verb = systems::verb_queueing(Bauart{Bauart::kBuildingTag, decision.kind});
            // Some kinds have no production verb, `Basis` for one; then nothing is sent.
            if (verb) commands.push_back(game_verb(player, *verb, CommandTarget::None{}));
            return;
        }
        case kGather: {
            const auto free = build::free_tile_near(world, *base);
            if (free) commands.push_back(game_verb(player, kVerbSendArmy, CommandTarget::Cell{*free}));
            return;
        }
        case kFreeHarvester: {
            const auto stuck = stecken_gebliebener_ernter(world, player);
            if (stuck) {
                commands.push_back(
                    game_verb(player, kVerbSendHarvester, CommandTarget::EntityAt{stuck->first, stuck->second}));
            }
            return;
        }
        case kScout: {
            const auto scout = leerlauf_spaeher(world, player);
            const auto target = enemy_target(world, player, *base);
            const auto free = target ? build::free_tile_near(world, *target) : std::nullopt;
            if (scout && free) {
                commands.push_back(game_verb(player, kVerbSendArmy, CommandTarget::EntityAt{*scout, *free}));
            }
            return;
        }
        case kTrain: {
            const Bauart what{Bauart::kUnitTag, decision.kind};
            // The post follows from the unit's kind, so an occupied vehicle post does not hold up
            // a unit that is made at another post.
            if (first_on_post(queue, build::post_of(what.tag, what.kind)) != nullptr) return;
            const auto verb = systems::verb_queueing(what);
            if (verb) commands.push_back(game_verb(player, *verb, CommandTarget::None{}));
            return;
        }
        default: return;
    }
}

Decision decide(const World& world, PlayerId player) { return decide_from(gather_facts(world, player)); }

bool post_busy(const World& world, PlayerId player, std::uint8_t post) {
    return first_on_post(queue_of(world, player), post) != nullptr;
}

}  // namespace morvane::ai
