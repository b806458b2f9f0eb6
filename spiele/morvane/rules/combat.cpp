/*
 * Carries out the fighting through systems that communicate only through components on entities
 * and the event log. A cooldown of zero lets a unit or turret fire; firing sets the cooldown again
 * and spawns a shot as an entity of its own. The shot counts down in later passes and then takes
 * health from its target and, with splash, from whatever stands nearby. Health may fall below 1
 * there without further effect, because removal, explosions and the clearing of stale attack
 * targets happen together in a separate pass.
 */
#include "spiele/morvane/rules/combat.hpp"

#include <cmath>
#include <map>
#include <vector>

#include "engine/core/float_cast.hpp"
#include "spiele/morvane/rules/events.hpp"
#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/placement.hpp"
#include "spiele/morvane/rules/production.hpp"
#include "spiele/morvane/rules/shared.hpp"
#include "spiele/morvane/rules/visit.hpp"
#include "spiele/revidaror/explosion.hpp"

namespace morvane::systems {

namespace {

// A shot waits while its counter is 2 or more, so a start of 6 means five calls of resolve_shots
// count it down to 1 and the sixth lands the hit.
constexpr std::uint32_t kShotTicks = 6;
constexpr float kGuardReach = 6.0f;
constexpr std::int32_t kFullSupply = 100;

// Gives nullopt for an entity without an Owner. Events then carry no player, and fire skips such a
// shooter altogether.
std::optional<PlayerId> owner_of(const World& world, EntityId entity) {
    const parts::Owner* owner = world.ecs.get<parts::Owner>(entity);
    return owner ? std::optional<PlayerId>(owner->player) : std::nullopt;
}

float distance(const parts::Position& a, const parts::Position& b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The armour class of what was hit: its unit or building kind's; infantry otherwise.
std::uint8_t armour_of(const World& world, EntityId entity) {
    if (const parts::Unit* unit = world.ecs.get<parts::Unit>(entity)) return katalog::unit_entry(unit->kind).armour;
    if (const parts::Building* b = world.ecs.get<parts::Building>(entity)) {
        return katalog::building_entry(b->kind).armour;
    }
    return katalog::kArmourInfantry;
}

// Health drops without overflow: the arithmetic wraps.
void take_damage(parts::Health& health, std::int64_t damage) {
    // Signed overflow would be undefined, so the subtraction runs on unsigned values and is
    // converted back. Nothing is clamped at zero: 10 health minus 15 damage leaves -5, which
    // remove_dead catches with its test for less than 1.
    health.hp = static_cast<std::int32_t>(static_cast<std::uint32_t>(health.hp) - static_cast<std::uint32_t>(damage));
}

// Where a chase leads: the target's tile when it is passable, else the first walkable
// tile around it (a building's own tiles are blocked).
std::optional<std::uint32_t> chase_tile(const World& world, const parts::Position& target) {
    const auto tile = tile_of(world, target);
    // Without a tile there is nowhere to chase to, and fire leaves the unit's present order as it
    // is.
    if (!tile) return std::nullopt;
    return build::passable_or_near(world, *tile);
}

struct FireRequest {
    EntityId shooter;
    EntityId target;
    const katalog::Weapon* weapon;
};

// Expects a shooter whose cooldown has reached zero, which fire checks before it queues a request.
// The salvo state holds the shots still to come: with a salvo of 3, the first shot stores 2, the
// second lowers it to 1, and both set the short salvo_gap; the third removes the state and sets
// the full reload.
void launch(World& world, const FireRequest& request, EventLog& log) {
    const katalog::Weapon& weapon = *request.weapon;
    parts::Cooldown* cooldown = world.ecs.get_mut<parts::Cooldown>(request.shooter);
    if (weapon.salvo <= 1) {
        if (cooldown) cooldown->ticks = weapon.reload;
    } else {
        const parts::SalvoState* salvo = world.ecs.get<parts::SalvoState>(request.shooter);
        if (salvo == nullptr) {
            (void)world.ecs.insert(request.shooter, parts::SalvoState{weapon.salvo - 1});
            // The cooldown is looked up again after the insert, so the write does not depend on
            // the earlier pointer surviving a change to the entity's components.
            if (auto* c = world.ecs.get_mut<parts::Cooldown>(request.shooter)) c->ticks = weapon.salvo_gap;
        } else if (salvo->shots_left >= 2) {
            world.ecs.get_mut<parts::SalvoState>(request.shooter)->shots_left -= 1;
            if (cooldown) cooldown->ticks = weapon.salvo_gap;
        } else {
            (void)world.ecs.remove<parts::SalvoState>(request.shooter);
            if (auto* c = world.ecs.get_mut<parts::Cooldown>(request.shooter)) c->ticks = weapon.reload;
        }
    }
    const EntityId shot = world.ecs.spawn();
    const auto damage = static_cast<std::int32_t>(weapon.damage);
    // When the shot component cannot be stored, the bare entity is taken away again and no event
    // is logged, so kFired always stands for a shot that exists.
    if (!world.ecs
             .insert(shot, parts::Shot{request.shooter, request.target, weapon.warhead, damage, weapon.splash,
                                       kShotTicks})
             .ok()) {
        (void)world.ecs.despawn(shot);
        return;
    }
    // The damage logged here is the weapon's raw value; kHit later reports what remains after
    // warhead and armour.
    log.push(events::kFired, owner_of(world, request.shooter), request.shooter, request.target, weapon.damage);
}

}  // namespace

void advance_cooldowns(World& world, Commands, EventLog&) {
    for (const EntityId id : ids_with<parts::Cooldown>(world.ecs)) {
        parts::Cooldown* cooldown = world.ecs.get_mut<parts::Cooldown>(id);
        // Stops at zero, the value that fire reads as ready.
        if (cooldown->ticks > 0) cooldown->ticks -= 1;
    }
}

std::optional<EntityId> choose_target(parts::Position position, PlayerId player, float range, float min_range,
                                      EntityId own, std::span<const TargetCandidate> candidates) {
    std::optional<EntityId> best;
    float best_distance = 0.0f;
    for (const TargetCandidate& c : candidates) {
        if (c.player == player || c.entity == own) continue;
        const float d = distance(position, c.position);
        // Written as a negated range test so that a NaN distance fails it and the candidate is
        // dropped. Both limits are inclusive.
        if (!(min_range <= d && d <= range)) continue;
        // Equal distances go to the lower entity id, which makes the choice independent of the
        // order of the candidates.
        if (!best || d < best_distance || (d == best_distance && c.entity < *best)) {
            best = c.entity;
            best_distance = d;
        }
    }
    return best;
}

// Works in two stages: all units, then all turrets, choose targets from one list of candidates,
// and only afterwards are the shots launched. No shot is spawned while shooters are still
// choosing, and several shooters may pick the same target in one tick.
void fire(World& world, Commands, EventLog& log) {
    std::vector<TargetCandidate> candidates;
    visit<parts::Owner, parts::Position>(world.ecs, [&](EntityId id, const parts::Owner& o, const parts::Position& p) {
        candidates.push_back(TargetCandidate{id, o.player, p});
    });
    std::vector<FireRequest> requests;

    struct Armed {
        EntityId id;
        parts::Position position;
        // Points into the catalogue entry rather than holding a copy, so the entry has to stay in
        // place until the requests are launched.
        const katalog::Weapon* weapon;
    };
    std::vector<Armed> units;
    visit<parts::Unit, parts::Position>(world.ecs, [&](EntityId id, const parts::Unit& u, const parts::Position& p) {
        const katalog::Entry& entry = katalog::unit_entry(u.kind);
        if (entry.weapon) units.push_back(Armed{id, p, &*entry.weapon});
    });
    for (const Armed& unit : units) {
        const auto player = owner_of(world, unit.id);
        if (!player) continue;
        const katalog::Weapon& weapon = *unit.weapon;
        const parts::Stance* stance_component = world.ecs.get<parts::Stance>(unit.id);
        // A missing Stance component means kAngriff; set_stance_of relies on this and removes the
        // component for that stance.
        const std::uint8_t stance = stance_component ? stance_component->stance : parts::kAngriff;
        if (const parts::AttackTarget* ordered = world.ecs.get<parts::AttackTarget>(unit.id)) {
            const EntityId target = ordered->target;
            if (const parts::Position* q = world.ecs.get<parts::Position>(target)) {
                const parts::Position where = *q;
                const float x = distance(unit.position, where);
                // Being within range ends the approach by setting the order to idle. A unit on
                // kHalten is left out, so an order it was given separately is not cancelled.
                if (x <= weapon.range) {
                    if (stance != parts::kHalten) {
                        if (auto* order = world.ecs.get_mut<parts::Order>(unit.id)) *order = parts::Order::idle();
                    }
                } else if (stance == parts::kHalten) {
                    // Holding its ground: neither chases nor gives up.
                } else if (stance == parts::kWache && x > kGuardReach) {
                    (void)world.ecs.remove<parts::AttackTarget>(unit.id);
                } else if (const auto tile = chase_tile(world, where)) {
                    if (auto* order = world.ecs.get_mut<parts::Order>(unit.id)) *order = parts::Order::move_to(*tile);
                }
            }
        }
        // Tested after the movement part, so a unit on kRuhig still approaches its ordered target
        // but does not shoot.
        if (stance == parts::kRuhig) continue;
        const parts::Cooldown* cooldown = world.ecs.get<parts::Cooldown>(unit.id);
        // A unit without a Cooldown component does not fire at all; the component is required, not
        // optional.
        if (cooldown == nullptr || cooldown->ticks != 0) continue;
        std::optional<EntityId> target;
        // Looked up afresh because the guard branch above may have just removed it.
        if (const parts::AttackTarget* ordered = world.ecs.get<parts::AttackTarget>(unit.id)) {
            const parts::Position* q = world.ecs.get<parts::Position>(ordered->target);
            if (q != nullptr && !owns(world, *player, ordered->target)) {
                const float d = distance(unit.position, *q);
                if (weapon.min_range <= d && d <= weapon.range) target = ordered->target;
            }
        }
        // Used when there is no ordered target, or when it is out of range, too close or the
        // player's own. A unit on its way to a distant target therefore shoots at enemies it
        // passes.
        if (!target) target = choose_target(unit.position, *player, weapon.range, weapon.min_range, unit.id, candidates);
        if (target) requests.push_back(FireRequest{unit.id, *target, &weapon});
    }

    std::vector<Armed> turrets;
    visit<parts::Building, parts::Position>(world.ecs,
                                            [&](EntityId id, const parts::Building& b, const parts::Position& p) {
                                                const katalog::Entry& entry = katalog::building_entry(b.kind);
                                                if (entry.weapon) turrets.push_back(Armed{id, p, &*entry.weapon});
                                            });
    // Keeps the supply per player for this pass, so power_supply runs at most once for each owner
    // of a ready turret.
    std::map<PlayerId, std::int32_t> supply;
    for (const Armed& turret : turrets) {
        const parts::Cooldown* cooldown = world.ecs.get<parts::Cooldown>(turret.id);
        if (cooldown == nullptr || cooldown->ticks != 0) continue;
        const auto player = owner_of(world, turret.id);
        if (!player) continue;
        auto found = supply.find(*player);
        if (found == supply.end()) found = supply.emplace(*player, power_supply(world, *player)).first;
        // Turrets fall silent below a supply of 100: 99 is already too little. Units have no such
        // condition.
        if (found->second < kFullSupply) continue;
        const auto target = choose_target(turret.position, *player, turret.weapon->range, turret.weapon->min_range,
                                          turret.id, candidates);
        if (target) requests.push_back(FireRequest{turret.id, *target, turret.weapon});
    }

    for (const FireRequest& request : requests) launch(world, request, log);
}

void resolve_shots(World& world, Commands, EventLog& log) {
    for (const EntityId id : ids_with<parts::Shot>(world.ecs)) {
        parts::Shot* live = world.ecs.get_mut<parts::Shot>(id);
        // The ids were gathered before the loop, so each shot is looked up again before use.
        if (live == nullptr) continue;
        if (live->ticks_left >= 2) {
            live->ticks_left -= 1;
            continue;
        }
        // Shot and target position are copied because the pass goes on to change components and
        // finally despawns the shot.
        const parts::Shot shot = *live;
        const parts::Position* target_position = world.ecs.get<parts::Position>(shot.target);
        // With the target's position gone, the shot vanishes without a hit, an event or any
        // splash.
        if (target_position == nullptr) {
            (void)world.ecs.despawn(id);
            continue;
        }
        const parts::Position at = *target_position;
        const std::int64_t damage = katalog::warhead_damage(shot.warhead, armour_of(world, shot.target), shot.damage);
        // A target without Health takes no damage and logs no hit, but the splash around it still
        // happens.
        if (parts::Health* health = world.ecs.get_mut<parts::Health>(shot.target)) {
            take_damage(*health, damage);
            log.push(events::kHit, owner_of(world, shot.source), shot.source, shot.target,
                     static_cast<std::uint64_t>(damage));
        }
        // Splash is centred on where the target is now, not where it was at launch. Ownership is
        // not checked, so the shooter's own side is hit as well; only the direct target is left
        // out, having already taken full damage.
        if (shot.splash > 0.0f) {
            const float radius = shot.splash;
            std::vector<std::pair<EntityId, float>> victims;
            visit<parts::Health, parts::Position>(world.ecs,
                                                  [&](EntityId other, const parts::Health&, const parts::Position& p) {
                                                      if (other == shot.target) return;
                                                      const float d = distance(at, p);
                                                      if (d <= radius) victims.emplace_back(other, d);
                                                  });
            for (const auto& [victim, d] : victims) {
                const std::int64_t v = katalog::warhead_damage(shot.warhead, armour_of(world, victim), shot.damage);
                // Damage falls off linearly to zero at the edge: with radius 2, distance 0.5 and
                // 40 damage after armour, the share is 1.5 * 40 / 2 = 30. The minimum of 1 below
                // still applies at the edge, and also covers NaN, as an infinite radius would
                // give.
                const float share = (radius - d) * static_cast<float>(v) / radius;
                const std::int64_t loss =
                    std::isnan(share) ? 1 : std::max<std::int64_t>(1, engine_core::saturating_cast<std::int64_t>(share));
                // Each victim was collected for having Health and nothing is removed in between,
                // so the pointer is used without a check.
                take_damage(*world.ecs.get_mut<parts::Health>(victim), loss);
            }
        }
        (void)world.ecs.despawn(id);
    }
}

void remove_dead(World& world, Commands, EventLog& log) {
    std::vector<EntityId> dead;
    visit<parts::Health>(world.ecs, [&](EntityId id, const parts::Health& h) {
        if (h.hp < 1) dead.push_back(id);
    });
    // Attack targets are only cleaned up in a pass where something has died.
    if (dead.empty()) return;
    std::vector<parts::Building> ruins;
    for (const EntityId id : dead) {
        const auto owner = owner_of(world, id);
        if (const parts::Building* building = world.ecs.get<parts::Building>(id)) {
            log.push(events::kDestroyed, owner, id, std::nullopt, parts::byte_of(building->kind));
            // The building is copied because despawning takes its component away, while the
            // navigation costs are written back after all the dead are gone.
            ruins.push_back(*building);
        } else {
            log.push(events::kDied, owner, id, std::nullopt, 0);
        }
        if (const parts::Position* position = world.ecs.get<parts::Position>(id)) {
            const parts::Position where = *position;
            // The explosion is a separate entity that outlasts the dead one. It takes over the
            // position and records the current tick as its start.
            const EntityId explosion = world.ecs.spawn();
            (void)world.ecs.insert(explosion, where);
            (void)world.ecs.insert(explosion, revidaror::explosion::Explosion{world.tick});
        }
        (void)world.ecs.despawn(id);
    }
    // Runs after the despawns, since only then does is_alive tell which targets are gone.
    for (const EntityId id : ids_with<parts::AttackTarget>(world.ecs)) {
        const parts::AttackTarget* target = world.ecs.get<parts::AttackTarget>(id);
        if (target != nullptr && !world.ecs.is_alive(target->target)) (void)world.ecs.remove<parts::AttackTarget>(id);
    }
    for (const parts::Building& ruin : ruins) build::write_back_costs(world.nav, ruin);
}

}  // namespace morvane::systems
