// STAND-IN of the combat spells' own effects; see spells.h.
#include "src/standins/spells.h"

#include "src/combat/shared_effects.h"
#include "src/gametext.h"

// Builds recording functions from the two name lists of the header; they all go through note,
// which appends to this one log.
StandinSpellCalls Standin_spell_calls = {};

namespace {

void note(const char* routine, uint32_t participant, uint16_t column, uint16_t row, uint16_t strength) {
    StandinSpellCalls& c = Standin_spell_calls;
    // Past the limit the count still rises, so it can exceed the number of entries kept.
    if (c.count < STANDIN_SPELL_CALLS_KEPT)
        c.calls[c.count] = {routine, participant, column, row, strength, Spell_target_count, Text_subject};
    // Raised after the store, because the old count is the index of the new entry.
    c.count++;
}

}  // namespace

#define STANDIN_SPELL_TARGET_ROUTINE(name)                                                 \
    void name(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength) { \
        note(#name, participant, column, row, strength);                               \
    }
#define STANDIN_SPELL_SEQUENCE(name) \
    void name(uint16_t strength) { note(#name, 0, 0, 0, strength); }
STANDIN_SPELL_TARGET_ROUTINES(STANDIN_SPELL_TARGET_ROUTINE)
STANDIN_SPELL_SEQUENCES(STANDIN_SPELL_SEQUENCE)
