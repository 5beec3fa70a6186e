// STAND-IN of the combat message variables, of the front of the combat
// participant record, which the text commands read, and of the battle
// start, until combat lands.
// The real work replaces this file and keeps the names.
//
// CombatParticipant, fields read here:
//   OFFSET SIZE MEANING
//   0      2    side (0 empty, 1 party, 2 monster)
//   2      2    member number
//   4      2    flags
//   6      2    action options
//   8      4    character data: memory handle of the CharacterData
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct CombatParticipant {
    uint16_t side;
    uint16_t member;
    uint16_t flags;
    uint16_t action_options;
    uint32_t character_data;
};
#pragma pack(pop)
static_assert(offsetof(CombatParticipant, character_data) == 8);

// 1 while a battle runs (from the combat start to its end), else 0.
extern uint16_t In_combat;
// The experience the monsters killed in the running battle are worth,
// shared out after a victory.
extern uint32_t Combat_experience;
// 1 while a combat round plays in the animated combat view (set when the
// tactical window starts a round), else 0.
extern uint16_t Combat_scene_animated;

// Set by Show_combat_message before it shows a message: the acting and the
// target participant (game addresses, 0 none), the value the text prints
// and the acting participant's weapon item number (0 without an actor).
extern uint32_t Acting_participant;
extern uint32_t Combat_message_target;
extern uint16_t Combat_message_value;
extern uint16_t Combat_message_item;

// Runs a battle of a monster group on a combat background (1-19); the NPC
// slot (0xFFFF none) names the NPC that a victory switches off. Returns the
// outcome: 1 no monster left on the field, 2 no party member left on the
// field but some alive, 3 nobody of the party alive, 4 the further outcome
// of the end-of-turn test. The stand-in notes the call, runs the test's
// battle (which may set the game-leaving flags) and answers the set outcome.
uint16_t Start_combat(uint16_t monster_group, uint16_t background, uint16_t npc_slot);
struct StandinCombatStarts {
    uint32_t count;
    uint16_t arguments[3];
};
extern StandinCombatStarts Standin_combat_starts;
// What the stand-in answers (1 at the start) and what it runs as the battle
// (null: nothing).
extern uint16_t Standin_combat_outcome;
extern void (*Standin_combat_battle)();

// ---- What the inventory asks of combat when it closes during a battle ----

// Clears every member's chosen action that is no longer possible; the
// stand-in counts the calls.
void Validate_party_actions();
extern uint32_t Standin_validate_party_actions;
// Handle of the tactical window (Draw redraws it); 0 while none exists.
extern uint16_t Tactical_window_handle;
