/*
 * Gives the game's rules one shared spelling for each word they push to the event log. The words
 * are compile-time views of string literals, so they stay valid for the whole run and can be
 * passed around without copying. What the other fields of an event mean depends on the place that
 * logs it.
 */
#pragma once
// The event words the game's rules log.

#include <string_view>

namespace morvane::events {

// In order_from_tile the last field is the clicked tile, and the building is named only if one was
// found there.
inline constexpr std::string_view kRefused = "refused";
inline constexpr std::string_view kBuilt = "built";
inline constexpr std::string_view kUnreachable = "unreachable";
inline constexpr std::string_view kArrived = "arrived";
inline constexpr std::string_view kOrdered = "ordered";
inline constexpr std::string_view kStopped = "stopped";
inline constexpr std::string_view kUnknownVerb = "unknown-verb";
inline constexpr std::string_view kCancelled = "cancelled";
inline constexpr std::string_view kWrongTarget = "wrong-target";
inline constexpr std::string_view kDied = "died";
inline constexpr std::string_view kDestroyed = "destroyed";
inline constexpr std::string_view kTasked = "tasked";
inline constexpr std::string_view kHit = "hit";
inline constexpr std::string_view kSold = "sold";
inline constexpr std::string_view kStance = "stance";
inline constexpr std::string_view kRepairOff = "repair-off";
inline constexpr std::string_view kRepairOn = "repair-on";
inline constexpr std::string_view kRally = "rally";
inline constexpr std::string_view kRefusedGround = "refused-ground";
inline constexpr std::string_view kRefusedTooFar = "refused-too-far";
inline constexpr std::string_view kNothingReady = "nothing-ready";
inline constexpr std::string_view kFired = "fired";
inline constexpr std::string_view kRepairStopped = "repair-stopped";
inline constexpr std::string_view kRepairStep = "repair-step";
inline constexpr std::string_view kRepaired = "repaired";
inline constexpr std::string_view kDocked = "docked";
inline constexpr std::string_view kUnloaded = "unloaded";
inline constexpr std::string_view kWrongBuilding = "wrong-building";
inline constexpr std::string_view kQueued = "queued";
inline constexpr std::string_view kQueueFull = "queue-full";
inline constexpr std::string_view kHarvested = "harvested";
// Logged with the new unit as the entity and its kind's byte in the last field.
inline constexpr std::string_view kTrained = "trained";
// Logged by order_from_tile when train_unit gives no unit.
inline constexpr std::string_view kRefusedFunds = "refused-funds";

}  // namespace morvane::events
