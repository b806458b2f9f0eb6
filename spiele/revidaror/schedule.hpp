#pragma once
// Builds a schedule from a fixed table of named systems.

#include <span>
#include <string_view>

#include "engine/core/result.hpp"
#include "engine/sim/schedule.hpp"

namespace revidaror::schedule {

struct SystemRow {
    /// Must live for the whole program (a literal).
    std::string_view name;
    engine_sim::schedule::System system = nullptr;
};

/// The systems in table order; the first duplicate name ends the build with its
/// SYSTEM_NAME_DUPLICATE error.
engine_core::Result<engine_sim::schedule::Schedule> build_schedule(std::span<const SystemRow> table);

}  // namespace revidaror::schedule
