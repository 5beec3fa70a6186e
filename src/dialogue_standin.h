// STAND-IN of the dialogue state that the text commands read, until the
// dialogue lands: the partner, the running flag, and the word-flag block
// whose three arrays (flag types 5, 6 and 8) exist only during a
// conversation. The real work replaces the bodies and keeps the names.
#pragma once

#include <cstddef>
#include <cstdint>

// Character-data handle of the conversation partner.
extern uint32_t Dialogue_partner;
// Nonzero while a conversation runs.
extern uint16_t Dialogue_running;
// Game address of the word-flag block of the running conversation, 0 outside
// one: flag types 5, 6 and 8 live at the block + 0, + 188 and + 376.
extern uint32_t Dialogue_word_flag_block;

// Makes a packed log {u16 count n, n entries of 6 bytes} (game address) the
// current dialogue log; the stand-in keeps only the count.
void Install_dialogue_log(uint32_t packed_log);
extern uint16_t Dialogue_log_entries;
extern uint32_t Standin_dialogue_log_installs;

// What a conversation's start and end do to this state: the partner, the
// running flag, and the three word-flag arrays cleared and placed at the
// block + 0 (type 5), + 188 (type 6) and + 376 (type 8), or dropped again.
void Standin_start_dialogue(uint32_t partner);
void Standin_end_dialogue();

// The dialogue module's second state word: while non-zero no member may be
// made active.
extern uint16_t Dialogue_state;

// The event system's action record and its performance.
//   OFFSET SIZE MEANING
//   0      2    flags (0 in a template)
//   2      2    actor kind
//   4      2    actor member
//   6      2    action type
//   8      2    value
//   10     2    sub-value
//   12     4    default callback (routine id of an ActionCallback)
//   16     4    action data address
//   20     4    search program (chosen by Perform_action)
#pragma pack(push, 1)
struct ActionRecord {
    uint16_t flags;
    uint16_t actor_kind;
    uint16_t actor_member;
    uint16_t action_type;
    uint16_t value;
    uint16_t sub_value;
    uint32_t default_callback;
    uint32_t action_data;
    uint32_t search_program;
};
#pragma pack(pop)
static_assert(sizeof(ActionRecord) == 24);
static_assert(offsetof(ActionRecord, default_callback) == 12);
using ActionCallback = uint16_t(uint32_t record);
// Performs the action of the template at `record` (game address); 1 when it
// ends done and successful. The stand-in copies the template, lets
// Standin_action_chain (an ActionCallback routine id, 0 none) take it as an
// event chain would, else runs the default callback.
uint16_t Perform_action(uint32_t record);
extern uint32_t Standin_action_chain;
struct StandinActions {
    uint32_t count;
    ActionRecord last;
};
extern StandinActions Standin_actions;

// Plays FLICS0.XLD sub-file `flic` with the four further arguments; the
// stand-in notes the call.
void Play_animation(uint16_t flic, uint16_t a, uint16_t b, uint16_t c, uint16_t d);
struct StandinAnimation {
    uint16_t flic;
    uint16_t args[4];
    uint32_t call;  // Standin_next_call() at the call
};
extern StandinAnimation Standin_animation;
