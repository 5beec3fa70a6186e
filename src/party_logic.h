// The party's operations above the character accessors: the active member
// and the game over, party lookups and random probes, equipment counts and
// member refusals, damage, healing and exhaustion cure, and the level-up.
// Members are party slots 1-6; lookups that find nothing give 0xFFFF.
#pragma once

#include <cstdint>

#include "src/actions.h"
#include "src/dialogue_state.h"

constexpr uint16_t NO_MEMBER = 0xFFFF;


// ---- Active member and game over -----------------------------------------------

// The change-leader action: actor kind 1, type 67, the member filled in
// before each use, default callback Set_active_member.
extern ActionRecord Change_leader_action;
// 1 from Show_game_over until the game run starts a game again.
extern uint16_t Game_over_flag;

// 0 refused or not possible, 1 already active, else the action's result.
uint16_t Activate_party_member(uint16_t member);
// Default callback of the change-leader action (record: game address); 1.
uint16_t Set_active_member(uint32_t record);
// Lets the player pick a new active member; game over when nobody qualifies
// outside a battle.
void Choose_new_active_member();
void Show_game_over();
// The party's message: system text n in a message window, in ink 1;
// returns when the player has read it. A number beyond the system texts
// shows an empty window.
void Show_party_message(uint16_t n);

// ---- Lookups and probes --------------------------------------------------------

uint16_t Find_party_member(uint16_t character_number);
uint16_t Find_member_by_handle(uint32_t character);
// Handle 0 counts as dead and unable to act.
uint16_t Character_is_alive(uint32_t character);
uint16_t Character_can_act(uint32_t character);
// 1 while DebugSwitch is on.
uint8_t Get_character_spell_classes(uint32_t character);
uint16_t Character_knows_spells(uint32_t character);
uint16_t Character_is_overloaded(uint32_t character);
// 1 with a chance of (value + 1) / range; no draw at value <= 0 or >= range.
uint16_t Probe_value(int16_t value, uint16_t range);
uint16_t Probe_attribute(uint32_t character, uint16_t attribute);
uint16_t Probe_skill(uint32_t character, uint16_t skill);
// value x (50 + r) / 100 with r = 0-50.
uint16_t Vary_value(uint16_t value);

// ---- Equipment counts and refusals ------------------------------------------------

uint16_t Backpack_is_full(uint32_t character);
uint16_t Count_equipped_item(uint32_t character, uint16_t item);
uint16_t Count_backpack_item(uint32_t character, uint16_t item);
uint16_t Count_used_hands(uint32_t character);
// 0 may become active; 0xFFFF no candidate; else the system text of why not.
uint16_t Get_activation_refusal(uint32_t character);
// 759 for a dead character during a battle, else 0.
uint16_t Get_dead_member_combat_refusal(uint32_t character);

// ---- Damage, healing and exhaustion cure ------------------------------------------

void Damage_party_member(uint16_t member, int16_t amount);
void Heal_party_member(uint16_t member, int16_t amount);
void Cure_exhaustion(uint16_t member);

// ---- Level-up -----------------------------------------------------------------------

constexpr int CHARACTER_CLASSES = 10;
extern const uint32_t ClassExperienceFactor[CHARACTER_CLASSES];
constexpr uint16_t MAXIMUM_LEVEL = 50;
// Raises each living member to the highest level its experience has earned.
void Check_party_level_up();
void Raise_character_level(uint32_t character, uint16_t gained);
