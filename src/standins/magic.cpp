// STAND-IN of magic's casting starts; see magic.h.
#include "src/standins/magic.h"

// Records requests to cast spells from the inventory and in combat, each kind with its own count
// and the arguments of its latest call.
StandinInventoryCasts Standin_inventory_casts = {};

void Cast_spell_from_inventory(uint16_t member, uint16_t slot) {
    Standin_inventory_casts.count++;
    Standin_inventory_casts.member = member;
    Standin_inventory_casts.slot = slot;
}

StandinCombatCasts Standin_combat_casts{};

void Cast_combat_spell(uint32_t participant) {
    Standin_combat_casts.count++;
    Standin_combat_casts.last = participant;
}
