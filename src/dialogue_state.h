// Conversation state: the one record a conversation keeps, read and written
// by the event handlers while it runs, the word-flag block, and the four
// operations on the conversation's text area.
//
// DialogueTextRef (8 bytes): u32 text-block memory handle (0 no text), u16
// text number, u16 flags (bit 0: the text brings its own default entries).
//
// DialogueState (146 bytes):
//   OFFSET SIZE MEANING
//   0      2    kind (from Start_dialogue)
//   2      2    partner_type (CharacterType: 0 party character, 1 NPC, 2 monster)
//   4      2    partner_number (character number)
//   6      2    partner_npc_slot (0xFFFF none)
//   8      2    active: 1 while a conversation is set up
//   10     2    end_requested: 1 ends the conversation after the current step
//   12     2    partner_in_party
//   14     2    partner_member (1-6, 0xFFFF not in the party)
//   16     2    drawn_active_member
//   18     4    partner_character (memory handle)
//   22     4    partner_portrait (memory handle)
//   26     8    partner_event_sets[2] (memory handles, 0 none)
//   34     8    partner_event_texts[2]
//   42     4    partner_set_numbers[2]
//   46     8    next_text (DialogueTextRef)
//   54     8    topic_text (DialogueTextRef)
//   62     6    label_text: u32 handle, u16 text number
//   68     4    word_flags: memory handle of the 564-byte word-flag block
//   72     8    text_area: x, y, width, height (59, 29, 242, H - 39)
//   80     44   text_area_background: pixel map of the screen under text_area
//   124    4    text_area_buffer: memory handle of its pixels
//   128    2    screen_object: UI handle of the full-screen object
//   130    16   unused
#pragma once

#include <cstddef>
#include <cstdint>

#include "zk/opm.h"
#include "zk/text.h"

#pragma pack(push, 1)
struct DialogueTextRef {
    uint32_t block;
    uint16_t number;
    uint16_t flags;
};
struct DialogueState {
    uint16_t kind;
    uint16_t partner_type;
    uint16_t partner_number;
    uint16_t partner_npc_slot;
    uint16_t active;
    uint16_t end_requested;
    uint16_t partner_in_party;
    uint16_t partner_member;
    uint16_t drawn_active_member;
    uint32_t partner_character;
    uint32_t partner_portrait;
    uint32_t partner_event_sets[2];
    uint32_t partner_event_texts[2];
    uint16_t partner_set_numbers[2];
    DialogueTextRef next_text;
    DialogueTextRef topic_text;
    uint32_t label_text_block;
    uint16_t label_text_number;
    uint32_t word_flags;
    PrintArea text_area;
    OPM text_area_background;
    uint32_t text_area_buffer;
    uint16_t screen_object;
    uint8_t unused[16];
};
#pragma pack(pop)
static_assert(sizeof(DialogueTextRef) == 8);
static_assert(offsetof(DialogueState, active) == 8);
static_assert(offsetof(DialogueState, partner_character) == 18);
static_assert(offsetof(DialogueState, next_text) == 46);
static_assert(offsetof(DialogueState, word_flags) == 68);
static_assert(offsetof(DialogueState, text_area) == 72);
static_assert(offsetof(DialogueState, text_area_background) == 80);
static_assert(sizeof(DialogueState) == 146);

// Word-flag block: bit arrays 5, 6 and 8 of 1500 bits (188 bytes) each.
constexpr uint32_t DIALOGUE_WORD_FLAG_ARRAY = 188;
constexpr uint32_t DIALOGUE_WORD_FLAG_BLOCK = 3 * DIALOGUE_WORD_FLAG_ARRAY;

extern DialogueState Dialogue;

// The words other code reads, kept as names of the record's fields.
inline uint16_t& Dialogue_running = Dialogue.active;
// partner_character lies at offset 18, which is not 4-aligned, so a plain
// reference to it would be a misaligned 32-bit access: its name reads and
// writes the packed field instead.
struct DialoguePartnerWord {
    operator uint32_t() const { return Dialogue.partner_character; }
    DialoguePartnerWord& operator=(uint32_t value) {
        Dialogue.partner_character = value;
        return *this;
    }
};
inline DialoguePartnerWord Dialogue_partner;
inline uint16_t& Dialogue_partner_type = Dialogue.partner_type;
inline uint16_t& Dialogue_partner_number = Dialogue.partner_number;
inline uint16_t& Dialogue_end_request = Dialogue.end_requested;
// Game address of the claimed word-flag block while a conversation runs, 0
// between conversations: bit arrays 5, 6 and 8 at + 0, + 188 and + 376.
extern uint32_t Dialogue_word_flag_block;
// The conversation's second state word: while non-zero no member may be
// made active. Nothing sets it yet.
extern uint16_t Dialogue_state;

// Copies the saved screen under the text area back onto the screen.
void Clear_dialogue_text_area();
// Shows text `number` of the text block in the text area (ink 2) and
// returns when the player has closed it.
void Show_dialogue_text(uint32_t block, uint16_t number);
// Copy the record (game address) into the next or the standing text.
void Set_dialogue_next_text(uint32_t ref);
void Set_dialogue_topic_text(uint32_t ref);
