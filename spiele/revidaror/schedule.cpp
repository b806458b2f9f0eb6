/*
 * Adds the table's rows to a new schedule in order, returning the first error from add at once.
 */
#include "spiele/revidaror/schedule.hpp"

namespace revidaror::schedule {

engine_core::Result<engine_sim::schedule::Schedule> build_schedule(std::span<const SystemRow> table) {
    engine_sim::schedule::Schedule schedule;
    for (const SystemRow& row : table) ENGINE_TRY(schedule.add(row.name, row.system));
    return schedule;
}

}  // namespace revidaror::schedule
