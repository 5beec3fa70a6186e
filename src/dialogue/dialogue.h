// The conversation module: a modal module of the module stack (kind 7) that
// talks to a party member, an NPC or a monster. It loads the partner's
// character data, small portrait and two event sets with their texts, runs
// one exchange per step (dialogue_menu.h) and frees what it took at its end.
// The state lives in DialogueState (src/dialogue_state.h).
#pragma once

#include <cstdint>

#include "src/ui/userface.h"

// Partner types (CharacterType) and the files their data come from.
constexpr uint16_t PARTNER_PARTY_CHARACTER = 0;  // "Party character data" (17)
constexpr uint16_t PARTNER_NPC = 1;              // "NPC character data" (35)
constexpr uint16_t PARTNER_MONSTER = 2;          // "Monster character data" (37)

// Module kind of the conversation.
constexpr uint16_t DIALOGUE_MODULE_KIND = 7;

// "Dialogue" error codes; a code above 4 prints as 0.
enum : uint16_t {
    DIALOGUE_ERR_ILLEGAL_CODE = 0,
    DIALOGUE_ERR_DEFAULT_ENTRY = 1,
    DIALOGUE_ERR_FAQ_ENTRY = 2,
    DIALOGUE_ERR_FILE_LOADING = 3,
    DIALOGUE_ERR_CHARACTER_TYPE = 4,
};

// System texts shown when no greeting chain answers: 505 for a partner
// outside the party, 506 for a party member.
constexpr uint16_t SYSTEXT_NO_GREETING = 505;
constexpr uint16_t SYSTEXT_NO_GREETING_MEMBER = 506;

// Dialogue action types the module offers itself.
constexpr uint16_t DIALOGUE_ACTION_GREETING = 6;
constexpr uint16_t DIALOGUE_ACTION_TOPIC = 8;

extern ModuleRecord Dialogue_module;

// Opens a conversation and returns when it has ended. kind: 2 lets a partner
// that cannot act answer; type: the partner's CharacterType; number: its
// character number; slot: the NPC slot talked to, 0xFFFF none.
void Start_dialogue(uint16_t kind, uint16_t type, uint16_t number, uint16_t slot);

// Module hooks.
void Init_dialogue(uint32_t module);
void Exit_dialogue(uint32_t module);
void Dialogue_step(uint32_t module);

// 1 when the partner's data are there, 0 after a Dialogue error (3 and 4
// also end the game). Every handle the conversation keeps is a load of its
// own: a party member's handles are borrowed with one load more each.
uint16_t Load_dialogue_partner();
// Gives back exactly the loads Load_dialogue_partner and the set reloads took.
void Free_dialogue_partner();
// End of a step: ends the conversation when asked to, else reloads an event
// set whose number changed (a party member partner's handles follow).
void Update_partner_event_sets();

// Pushes a "Dialogue" error (two data bytes: the code).
void Report_dialogue_error(uint16_t code);
// Printer of "Dialogue" errors (an ErrorGamePrinter): the code's message
// into out, at most `space` and at most 200 bytes.
void Format_dialogue_error(uint32_t out, uint32_t data, uint32_t space);
