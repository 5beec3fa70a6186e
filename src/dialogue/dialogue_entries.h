// The conversation's standard entries: ask about a word, offer an item, ask
// the partner to join, ask the partner to leave, end the conversation. Each
// becomes a dialogue action offered to the partner's event sets; an answered
// one is recorded in the dialogue log, an unanswered one shows a system text
// in the text area (the first of two while the partner is outside the party).
#pragma once

#include <cstdint>

// Indices of the standard entries (the index of a DialogueEntry of kind 2).
enum : uint16_t {
    DIALOGUE_DEFAULT_WORD = 0,
    DIALOGUE_DEFAULT_ITEM = 1,
    DIALOGUE_DEFAULT_JOIN = 2,
    DIALOGUE_DEFAULT_LEAVE = 3,
    DIALOGUE_DEFAULT_END = 4,
    DIALOGUE_DEFAULT_ENTRIES = 5,
};

// Dialogue action types the standard entries offer (also the kinds of the
// dialogue log).
enum : uint16_t {
    DIALOGUE_ACTION_WORD = 0,
    DIALOGUE_ACTION_ITEM = 1,
    DIALOGUE_ACTION_WORD_UNANSWERED = 2,
    DIALOGUE_ACTION_JOIN = 4,
    DIALOGUE_ACTION_LEAVE = 5,
    DIALOGUE_ACTION_END = 7,
    DIALOGUE_ACTION_UNKNOWN_WORD = 9,
};

// System texts of the standard entries.
enum : uint16_t {
    SYSTEXT_OFFER_ITEM_TITLE = 496,
    SYSTEXT_WORD_UNANSWERED = 497,  // 498 for a party member
    SYSTEXT_ITEM_UNANSWERED = 499,
    SYSTEXT_JOIN_UNANSWERED = 501,
    SYSTEXT_LEAVE_UNANSWERED = 502,
    SYSTEXT_END_UNANSWERED = 503,  // 504 for a party member
    SYSTEXT_PARTY_FULL = 508,
    SYSTEXT_UNKNOWN_WORD_UNANSWERED = 509,  // 510 for a party member
};

// What the item entry hands to its default routine through the action's
// data word: the active member's character handle and the offered slot.
#pragma pack(push, 1)
struct OfferedItem {
    uint32_t character;
    uint16_t slot;
};
#pragma pack(pop)
static_assert(sizeof(OfferedItem) == 6);

// Clears the text area and runs standard entry `index`; an index of 5 or
// more is Dialogue error 1 and nothing else.
void Run_default_entry(uint16_t index);

void Ask_about_word();
void Offer_item_to_partner();
void Ask_partner_to_join();
void Ask_partner_to_leave();
void End_conversation_entry();

// Default routines (ActionDefault: game address of the action record).
// One item leaves the offered slot; 1.
uint16_t Take_offered_item(uint32_t record);
// The partner joins the party; 1 when it did, 0 when it could not.
uint16_t Join_partner_to_party(uint32_t record);
// The partner leaves the party (nobody when it is no member); 1.
uint16_t Remove_partner_from_party(uint32_t record);
// The conversation ends after the current step; 1.
uint16_t Request_end_of_conversation(uint32_t record);

// 1 when all six party slots hold a character.
uint16_t Party_is_full();
