// The experience level table; see experience_table.h.
#include "experience_table.h"

namespace {

constexpr uint16_t level_entry(int32_t l) {
    const int32_t v = l + (125 * l * l) / 100 - 14;
    return uint16_t(v > 0 ? v : 1);
}

}  // namespace

// Filled from the start, so no check can ever meet an empty table.
uint16_t ExperienceLevelTable[EXPERIENCE_LEVELS] = {
#define E(l) level_entry(l), level_entry(l + 1), level_entry(l + 2), level_entry(l + 3), level_entry(l + 4)
    E(0), E(5), E(10), E(15), E(20), E(25), E(30), E(35), E(40), E(45),
#undef E
};

void Build_experience_level_table() {
    for (int32_t l = 0; l < EXPERIENCE_LEVELS; l++) ExperienceLevelTable[l] = level_entry(l);
}
