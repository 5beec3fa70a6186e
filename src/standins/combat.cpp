// STAND-IN of the combat message variables; see combat.h.
#include "src/standins/combat.h"

uint16_t In_combat = 0;
uint32_t Combat_experience = 0;
uint16_t Combat_scene_animated = 0;
uint32_t Acting_participant = 0;
uint32_t Combat_message_target = 0;
uint16_t Combat_message_value = 0;
uint16_t Combat_message_item = 0;

StandinCombatStarts Standin_combat_starts{};
uint16_t Standin_combat_outcome = 1;
void (*Standin_combat_battle)() = nullptr;

uint16_t Start_combat(uint16_t monster_group, uint16_t background, uint16_t npc_slot) {
    Standin_combat_starts.count++;
    Standin_combat_starts.arguments[0] = monster_group;
    Standin_combat_starts.arguments[1] = background;
    Standin_combat_starts.arguments[2] = npc_slot;
    if (Standin_combat_battle) Standin_combat_battle();
    return Standin_combat_outcome;
}

uint32_t Standin_validate_party_actions = 0;
uint16_t Tactical_window_handle = 0;

void Validate_party_actions() { Standin_validate_party_actions++; }
